#pragma once
/// What run_main asks of the operating system, one implementation per system (platform_posix.cc,
/// platform_win.cc), made by native_platform(): the facts about standard input and output taken
/// at start, the file system, the terminal guard, the presenter that draws the console, the key
/// source, the standard streams. The run policy itself (program_main.cc) is the same on every
/// system; each program's main makes the one platform of its process.

#include <memory>
#include <string>
#include <string_view>

#include "shared/console.h"
#include "shared/files.h"
#include "shared/key_sources.h"

namespace tally {

struct TerminalModes {
  bool input = false;               // standard input is a terminal: single keys without echo
  bool output = false;              // standard output is a terminal: its own line wrap off
  bool break_key_is_input = false;  // Ctrl-C arrives as the key 0x03 instead of the interrupt
  bool cursor_shapes = true;        // the terminal understands the cursor shape sequence
};

/// The terminal's (or console's) own settings and everything needed to give them back at every
/// end, prepared beforehand so that a signal or event handler can use it. One object for the
/// whole run; its end restores what is not yet restored.
class TerminalGuard {
 public:
  /// What happened to the terminal since the last take_events: resized, or taken back after the
  /// process was stopped and continued. Either asks for a full repaint.
  struct Events {
    bool resized = false;
    bool continued = false;
    bool any() const { return resized || continued; }
  };

  TerminalGuard() = default;
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  virtual ~TerminalGuard() = default;
  /// Changes the settings `modes` asks for and arranges their restoring at every end. Call once,
  /// before any output.
  virtual void enter(const TerminalModes& modes) = 0;
  /// Restores every setting enter changed; later calls do nothing.
  virtual void restore() = 0;
  /// Where an end by a signal or event leaves the cursor: the start of `row` (0-based) of a
  /// terminal of `terminal_rows` rows; past its last row, a line end there scrolls the text up.
  virtual void note_row_below(int row, int terminal_rows) = 0;
  virtual Events take_events() = 0;
  /// Readable when take_events has something: a key loop waits on it beside the keyboard.
  /// -1 where there is none (not entered, or a system without such events).
  virtual int wake_handle() const = 0;

  /// A setting of standard input's terminal that could not be read, changed or given back.
  struct Failure {
    enum class Step { none, reading, changing, giving_back };
    Step step = Step::none;
    const char* call = nullptr;  // the system call that failed, as its manual names it
    int errno_value = 0;
  };
  /// The failure of the last enter (which then changed nothing) or restore, once; Step::none
  /// when there was none or it has been taken.
  virtual Failure take_failure() { return {}; }
};

/// Standard output as the place to draw the console on, taken once at start.
struct OutputScreen {
  bool is_terminal = false;    // standard output is a terminal (or console)
  std::string refusal;         // why the console cannot be drawn there; empty when it can
  bool cursor_shapes = false;  // the terminal shows cursor shapes
};

class Platform {
 public:
  virtual ~Platform() = default;
  /// The text of TALLY_DRIVES; null when unset, and where the system has drive letters of its
  /// own (a name's drive is then the system's, and the map is not read).
  virtual const char* drive_map_text() = 0;
  /// The file layer of this system, for the run's channel table; the platform keeps it.
  virtual Files& files() = 0;
  virtual bool input_is_terminal() = 0;
  virtual OutputScreen output_screen() = 0;
  /// What the process does before the run: a full disk or a gone reader made a failed write.
  virtual void prepare_process() = 0;
  /// The guard of this run, owned by the platform.
  virtual TerminalGuard& terminal() = 0;
  /// The presenter that draws the console on standard output; `program` (the command's name, or
  /// empty) is named in the size message of a program that needs the whole screen.
  virtual std::unique_ptr<ConsolePresenter> screen_presenter(const std::string& program) = 0;
  /// The keys of standard input: typed at the terminal (with the wake-ups and holds of the
  /// presenter screen_presenter made before, if it made one), or its bytes as they stand.
  virtual std::unique_ptr<KeySource> key_source(bool input_is_terminal) = 0;
  /// Writes all of `bytes` to standard output; 0, or the errno of the write that failed (a
  /// reader that has gone may count as no failure where the system says so).
  virtual int write_output(std::string_view bytes) = 0;
  virtual void write_error(std::string_view bytes) = 0;
};

/// The platform of this process (platform_posix.cc, platform_win.cc), made once, by main.
std::unique_ptr<Platform> native_platform();

/// Writes all of `bytes` to standard error as write_error does, without a Platform and without
/// allocating: for the end of a program that has run out of memory.
void write_standard_error(std::string_view bytes);

}  // namespace tally
