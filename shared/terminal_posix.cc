#include "shared/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/file_system.h"
#include "shared/interrupted_calls.h"

namespace tally {

// Everything the restoring needs, prepared beforehand, so that the signal handlers only call
// write, tcsetattr, sigaction and raise.
struct TerminalRestore::Saved {
  volatile std::sig_atomic_t active = 0;  // settings changed and not yet restored
  bool input_changed = false;
  termios input{};
  bool output_changed = false;
  char restore[48] = {};
  std::size_t restore_length = 0;
  // Where the cursor goes before the restore when a signal ends the program: the start of the
  // row below the text, as of the last update. Two slots, so that an update never changes the
  // one a handler may be reading.
  char below[2][16] = {{"\r\n"}, {"\r\n"}};
  std::size_t below_length[2] = {2, 2};
  volatile std::sig_atomic_t below_slot = 0;
};

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The settings the handlers and the exit restore: those of the TerminalRestore of this run.
TerminalRestore::Saved* volatile g_registered = nullptr;

void raw_write(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = retry_interrupted([&] { return write(fd, data, size); });
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) > 0) continue;
      }
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: runs from the handlers as well as from restore and exit.
void restore_saved(TerminalRestore::Saved* saved, bool go_below) {
  if (saved == nullptr || saved->active == 0) return;
  saved->active = 0;
  if (saved->output_changed) {
    if (go_below) {
      const int slot = saved->below_slot;
      raw_write(STDOUT_FILENO, saved->below[slot], saved->below_length[slot]);
    }
    raw_write(STDOUT_FILENO, saved->restore, saved->restore_length);
  }
  if (saved->input_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved->input);
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  restore_saved(g_registered, true);
  remove_pending_temporary_files();
  // The signal's own action then ends the process, so the parent sees how it ended.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void restore_at_exit() {
  restore_saved(g_registered, true);
}

void append(TerminalRestore::Saved& saved, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(saved.restore + saved.restore_length, text, n);
  saved.restore_length += n;
}

// The start of the row below the last row written, 0-based, at most the screen's last row.
int row_below(const Screen& screen, int used_rows) {
  const int cursor_row = screen.column > 0 ? screen.row + 1 : screen.row;
  return std::min(std::max(cursor_row, used_rows), kScreenRows - 1);
}

}  // namespace

TerminalRestore::TerminalRestore() : saved_(std::make_unique<Saved>()) {}

TerminalRestore::~TerminalRestore() {
  restore();
  if (g_registered == saved_.get()) g_registered = nullptr;
}

void TerminalRestore::enter(const TerminalModes& modes) {
  Saved& saved = *saved_;
  if (modes.input && tcgetattr(STDIN_FILENO, &saved.input) == 0) {
    termios raw = saved.input;
    // Every key arrives at once and unchanged: no echo, no line editing, Enter as 0x0D, Ctrl-S,
    // Ctrl-Q, Ctrl-V and Ctrl-O as bytes.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (modes.break_key_is_input) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) saved.input_changed = true;
  }
  if (modes.output) {
    saved.output_changed = true;
    append(saved, "\x1b[0m\x1b[?7h");
    if (modes.cursor_shapes) append(saved, "\x1b[0 q");
    append(saved, "\x1b[?25h");
  }
  // The handlers are set even with nothing to restore: they also remove the named temporary
  // files of output files still open.
  if (saved.input_changed || saved.output_changed) {
    saved.active = 1;
    g_registered = &saved;
    static bool exit_hook = false;
    if (!exit_hook) std::atexit(restore_at_exit);
    exit_hook = true;
  }
  for (int signal_number : kSignals) {
    struct sigaction old {};
    sigaction(signal_number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
  if (modes.output) write_all(STDOUT_FILENO, "\x1b[?7l");
}

void TerminalRestore::restore() {
  restore_saved(saved_.get(), false);
}

void TerminalRestore::note_row_below(int row) {
  Saved& saved = *saved_;
  const int next = saved.below_slot == 0 ? 1 : 0;
  const int n = std::snprintf(saved.below[next], sizeof saved.below[next], "\x1b[%dH", row + 1);
  saved.below_length[next] = static_cast<std::size_t>(n);
  saved.below_slot = next;
}

std::string_view TerminalRestore::move_below() const {
  const int slot = saved_->below_slot;
  return {saved_->below[slot], saved_->below_length[slot]};
}

bool terminal_has_cursor_shapes(const char* term) {
  return term == nullptr || std::strncmp(term, "linux", 5) != 0;
}

void write_all(int fd, std::string_view bytes) {
  raw_write(fd, bytes.data(), bytes.size());
}

void TerminalPresenter::present(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  const std::string bytes = drawn_ ? render_screen(shown_, screen, options_, update.bells)
                                   : render_full_screen(screen, options_, update.bells);
  shown_.cells = screen.cells;
  shown_.row = screen.row;
  shown_.column = screen.column;
  shown_.attribute = screen.attribute;
  shown_.cursor_shape = screen.cursor_shape;
  drawn_ = true;
  write_all(fd_, bytes);
  restore_.note_row_below(row_below(screen, update.used_rows));
}

void TerminalPresenter::finish(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  present(screen, update);
  finished_ = true;
  write_all(fd_, restore_.move_below());
  restore_.restore();
}

}  // namespace tally
