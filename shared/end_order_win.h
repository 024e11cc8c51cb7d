#pragma once
/// Windows: the order between the program's thread and the console's event handler, which ends
/// the process on a thread of its own (Ctrl-C, Ctrl-Break, the window closed, a log-off). The
/// program's thread holds the order for each step that an end must not cut in two: making,
/// replacing or removing a temporary file with its entry in the pending table, drawing the
/// console. The handler's end stops the order first: it waits for the step in progress and lets
/// no later step begin, so the process ends with no replacement half made, no entry half
/// written and no frame drawn after the console is given back.

namespace tally {

class EndOrder {
 public:
  constexpr EndOrder() = default;
  EndOrder(const EndOrder&) = delete;
  EndOrder& operator=(const EndOrder&) = delete;

  /// One step of the program's thread; steps do not nest.
  class Step {
   public:
    explicit Step(EndOrder& order);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    EndOrder& order_;
  };

  /// Waits for the step in progress, then keeps every later step waiting for good: the caller
  /// ends the process.
  void stop();

 private:
  void* lock_ = nullptr;  // the storage of an SRW lock, whose initial state is all zero
};

/// The order of this process.
EndOrder& end_order();

}  // namespace tally
