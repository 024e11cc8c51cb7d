// The platform of POSIX: a terminal in raw mode (TerminalRestore, terminal_posix.cc), drawn on by
// TerminalPresenter, its keys decoded by TerminalKeySource (key_sources_posix.cc).
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "shared/drive_map.h"
#include "shared/interrupted_calls.h"
#include "shared/key_sources_posix.h"
#include "shared/platform.h"
#include "shared/terminal_posix.h"

namespace tally {
namespace {

// Whether `fd` is a terminal: isatty's own test (the terminal's settings can be read), repeated
// while interrupted, where isatty would call an interrupted test no terminal.
bool is_terminal(int fd) {
  termios settings{};
  return retry_interrupted([&] { return tcgetattr(fd, &settings); }) == 0;
}

class PosixPlatform final : public Platform {
 public:
  const char* drive_map_text() override { return std::getenv(kDriveMapVariable); }

  Files& files() override { return *files_; }

  bool input_is_terminal() override { return is_terminal(STDIN_FILENO); }

  OutputScreen output_screen() override {
    const ScreenFacts& facts = screen_facts();
    OutputScreen screen;
    screen.is_terminal = is_terminal(STDOUT_FILENO);
    if (!can_draw_on(facts.term, facts.size))
      screen.refusal = terminal_refusal(facts.term, facts.size);
    screen.cursor_shapes = facts.cursor_shapes;
    return screen;
  }

  void prepare_process() override {
    // A file-size limit then fails the write with EFBIG, which is reported as a full disk,
    // instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of the transcript that has gone fails the write with EPIPE, told at the end like
    // a full disk under the transcript, instead of ending the process before the bulletins are
    // done.
    std::signal(SIGPIPE, SIG_IGN);
  }

  TerminalGuard& terminal() override { return terminal_; }

  std::unique_ptr<ConsolePresenter> screen_presenter(const std::string& program) override {
    const ScreenFacts& facts = screen_facts();
    RenderOptions options;
    options.cursor_shapes = facts.cursor_shapes;
    if (facts.size.rows == kMinimumRows) options.rows = kMinimumRows;
    auto shown = std::make_unique<TerminalPresenter>(STDOUT_FILENO, options, terminal_, program);
    presenter_ = shown.get();
    return shown;
  }

  // The keys of the terminal wake the presenter screen_presenter made, if it made one: the run
  // asks for the presenter first.
  std::unique_ptr<KeySource> key_source(bool input_is_terminal) override {
    if (!input_is_terminal) return std::make_unique<StdinKeySource>(read_from(STDIN_FILENO));
    auto typed = std::make_unique<TerminalKeySource>(STDIN_FILENO);
    TerminalPresenter* const shown = presenter_;
    typed->set_wake(terminal_.wake_handle(), [this, shown] {
      if (shown != nullptr) {
        shown->refresh();
      } else {
        (void)terminal_.take_events();  // nothing drawn: nothing to repaint
      }
    });
    if (shown != nullptr) {
      typed->set_hold([shown] { return shown->showing_size_message(); },
                      [shown] { shown->hold_key(); });
    }
    return typed;
  }

  int write_output(std::string_view bytes) override { return write_all(STDOUT_FILENO, bytes); }

  void write_error(std::string_view bytes) override { write_all(STDERR_FILENO, bytes); }

 private:
  std::unique_ptr<Files> files_ = native_files();
  // What the terminal of standard output is, taken once, when first asked: the same for the
  // screen's facts and for the presenter, whichever is asked first.
  struct ScreenFacts {
    const char* term = nullptr;
    TerminalSize size;
    bool cursor_shapes = true;
  };
  const ScreenFacts& screen_facts() {
    if (!facts_taken_) {
      facts_.term = std::getenv("TERM");
      facts_.size = terminal_size(STDOUT_FILENO);
      facts_.cursor_shapes = terminal_has_cursor_shapes(facts_.term);
      facts_taken_ = true;
    }
    return facts_;
  }

  ScreenFacts facts_;
  bool facts_taken_ = false;
  TerminalRestore terminal_;
  TerminalPresenter* presenter_ = nullptr;
};

}  // namespace

std::unique_ptr<Platform> native_platform() {
  return std::make_unique<PosixPlatform>();
}

void write_standard_error(std::string_view bytes) {
  write_all(STDERR_FILENO, bytes);
}

}  // namespace tally
