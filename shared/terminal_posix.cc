#include "shared/terminal_posix.h"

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

namespace tally {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Everything the restoring needs is prepared beforehand in plain static storage, so the signal
// handlers only call write, tcsetattr, sigaction and raise.
struct Saved {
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
};

Saved g_saved;
volatile std::sig_atomic_t g_below_slot = 0;
volatile std::sig_atomic_t g_active = 0;

void raw_write(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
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

// Async-signal-safe: runs from the handlers as well as from finish and exit.
void restore(bool go_below) {
  if (g_active == 0) return;
  g_active = 0;
  if (g_saved.output_changed) {
    if (go_below) {
      const int slot = g_below_slot;
      raw_write(STDOUT_FILENO, g_saved.below[slot], g_saved.below_length[slot]);
    }
    raw_write(STDOUT_FILENO, g_saved.restore, g_saved.restore_length);
  }
  if (g_saved.input_changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved.input);
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  restore(true);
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
  restore(true);
}

void append(const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(g_saved.restore + g_saved.restore_length, text, n);
  g_saved.restore_length += n;
}

// The start of the row below the last row written, 0-based, at most the screen's last row.
int row_below(const Screen& screen) {
  const int cursor_row = screen.column > 0 ? screen.row + 1 : screen.row;
  return std::min(std::max(cursor_row, screen.used_rows), kScreenRows - 1);
}

void note_row_below(const Screen& screen) {
  const int next = g_below_slot == 0 ? 1 : 0;
  const int n = std::snprintf(g_saved.below[next], sizeof g_saved.below[next], "\x1b[%dH",
                              row_below(screen) + 1);
  g_saved.below_length[next] = static_cast<std::size_t>(n);
  g_below_slot = next;
}

}  // namespace

void enter_terminal_modes(const TerminalModes& modes) {
  if (modes.input && tcgetattr(STDIN_FILENO, &g_saved.input) == 0) {
    termios raw = g_saved.input;
    // Every key arrives at once and unchanged: no echo, no line editing, Enter as 0x0D, Ctrl-S,
    // Ctrl-Q, Ctrl-V and Ctrl-O as bytes.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (modes.break_key_is_input) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_saved.input_changed = true;
  }
  if (modes.output) {
    g_saved.output_changed = true;
    append("\x1b[0m\x1b[?7h");
    if (modes.cursor_shapes) append("\x1b[0 q");
    append("\x1b[?25h");
  }
  // The handlers are set even with nothing to restore: they also remove the temporary files
  // of output files still open.
  if (g_saved.input_changed || g_saved.output_changed) {
    g_active = 1;
    std::atexit(restore_at_exit);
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

void restore_terminal_modes() {
  restore(false);
}

bool terminal_has_cursor_shapes(const char* term) {
  return term == nullptr || std::strncmp(term, "linux", 5) != 0;
}

void write_all(int fd, std::string_view bytes) {
  raw_write(fd, bytes.data(), bytes.size());
}

void TerminalPresenter::present(Screen& screen) {
  if (finished_) {
    screen.pending_bells = 0;
    return;
  }
  const std::string bytes =
      drawn_ ? render_screen(shown_, screen, options_) : render_full_screen(screen, options_);
  screen.pending_bells = 0;
  shown_.cells = screen.cells;
  shown_.row = screen.row;
  shown_.column = screen.column;
  shown_.attribute = screen.attribute;
  shown_.cursor_shape = screen.cursor_shape;
  drawn_ = true;
  write_all(fd_, bytes);
  note_row_below(screen);
}

void TerminalPresenter::finish(Screen& screen) {
  if (finished_) return;
  present(screen);
  finished_ = true;
  const int slot = g_below_slot;
  write_all(fd_, std::string_view(g_saved.below[slot], g_saved.below_length[slot]));
  restore_terminal_modes();
}

}  // namespace tally
