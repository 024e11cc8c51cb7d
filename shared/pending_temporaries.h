#pragma once
/// The table of the named temporary files a file system has made and not yet renamed or
/// removed, so that an end the program does not run to (a signal on POSIX, a console event on
/// Windows, which runs on a thread of its own) can remove them. Each system keeps what it needs
/// to find a file again in its `Entry` (a directory handle and a name, or a path). The table is
/// plain static storage, all zero at the start and constant-initialised, with no page of it
/// touched until used; every operation is lock-free, so an ending signal's handler may scan it.
///
/// Marking a slot used is a release store after the slot is filled, and a scan loads it with
/// acquire: a scan sees a used slot filled. The number of slots ever used (the reach) grows
/// before a new slot is filled, and every scan stops there, so a run that needs one or two
/// slots reads none of the others.

#include <atomic>
#include <cstddef>

namespace tally {

template <class Entry, std::size_t kSlots = 256>
class PendingTemporaries {
 public:
  static_assert(std::atomic<int>::is_always_lock_free,
                "an ending signal's handler reads the slots");

  /// Takes a free slot, fills its entry with `fill(Entry&)` and marks it used. A full table
  /// keeps nothing (the file is then only removed by the file layer's own close).
  template <class Fill>
  void note(Fill fill) {
    const int reach = reach_.load(std::memory_order_relaxed);
    for (int i = 0; i < static_cast<int>(kSlots); ++i) {
      Slot& slot = slots_[i];
      if (i < reach && slot.used.load(std::memory_order_relaxed) != 0) continue;
      if (i >= reach) reach_.store(i + 1, std::memory_order_release);
      fill(slot.entry);
      std::atomic_signal_fence(std::memory_order_release);
      slot.used.store(1, std::memory_order_release);
      return;
    }
  }

  /// Frees every used slot whose entry `matches(const Entry&)`, then calls `release(Entry&)` on
  /// it (what the entry holds, once a scan no longer sees it).
  template <class Matches, class Release>
  void forget(Matches matches, Release release) {
    for (Slot& slot : reached()) {
      if (slot.used.load(std::memory_order_acquire) == 0 || !matches(slot.entry)) continue;
      slot.used.store(0, std::memory_order_release);
      std::atomic_signal_fence(std::memory_order_release);
      release(slot.entry);
    }
  }

  template <class Matches>
  void forget(Matches matches) {
    forget(matches, [](Entry&) {});
  }

  /// Calls `visit(const Entry&)` for every used slot; async-signal-safe where `visit` is.
  template <class Visit>
  void each(Visit visit) const {
    for (const Slot& slot : reached()) {
      if (slot.used.load(std::memory_order_acquire) == 0) continue;
      std::atomic_signal_fence(std::memory_order_acquire);
      visit(slot.entry);
    }
  }

 private:
  struct Slot {
    std::atomic<int> used{0};
    Entry entry{};
  };

  template <class Self>
  struct Reached {
    Self* first;
    Self* last;
    Self* begin() const { return first; }
    Self* end() const { return last; }
  };
  Reached<Slot> reached() { return {slots_, slots_ + reach_.load(std::memory_order_acquire)}; }
  Reached<const Slot> reached() const {
    return {slots_, slots_ + reach_.load(std::memory_order_acquire)};
  }

  Slot slots_[kSlots];
  std::atomic<int> reach_{0};
};

}  // namespace tally
