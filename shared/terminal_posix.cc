#include "shared/terminal_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "shared/files.h"
#include "shared/interrupted_calls.h"

namespace tally {

// Everything the restoring needs, prepared beforehand, so that the signal handlers only call
// write, poll, tcsetattr, sigaction, sigprocmask and raise, and unlinkat through
// remove_pending_temporary_files. The flags a handler and the program both
// change are lock-free atomics, taken by exchange so that no event between a read and a clear
// is lost.
struct TerminalRestore::Saved {
  std::atomic<int> active{0};  // settings changed and not yet restored
  bool input_changed = false;
  termios input{};  // the terminal's own input settings
  termios raw{};    // the program's
  bool output_changed = false;
  char restore[48] = {};
  std::size_t restore_length = 0;
  // Where the cursor goes before the restore when a signal ends or stops the program: the start
  // of the row below the text, as of the last update. Two slots, so that an update never changes
  // the one a handler may be reading; the slot is published by a release store after it is
  // filled.
  char below[2][24] = {{"\r\n"}, {"\r\n"}};
  std::size_t below_length[2] = {2, 2};
  std::atomic<int> below_slot{0};
  // Events for the key loop and the presenter, and the pipe that wakes the key loop.
  std::atomic<int> resized{0};
  std::atomic<int> continued{0};
  int wake[2] = {-1, -1};
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers read the flags");

// Signals whose default action ends the process: its own action follows once the terminal is
// given back and the named temporary files are gone. SIGPIPE is ignored instead (a reader of
// the transcript that has gone is a failed write), and so is SIGXFSZ (a file-size limit: the
// write fails with EFBIG); the real-time signals are added when the handlers are set.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT,   SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,
    SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGTRAP,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals that stop the process, after which the terminal is taken again on SIGCONT.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The settings the handlers and the exit restore: those of the TerminalRestore of this run.
std::atomic<TerminalRestore::Saved*> g_registered{nullptr};
static_assert(std::atomic<TerminalRestore::Saved*>::is_always_lock_free);

// Returns 0, or the errno of the write that failed.
int raw_write(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = retry_interrupted([&] { return write(fd, data, size); });
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        if (retry_interrupted([&] { return poll(&p, 1, 1000); }) > 0) continue;
      }
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The terminal as it was before the program, the cursor below the text when `go_below`.
// Async-signal-safe, as is everything down to on_continue. Returns 0, or the errno of the
// tcsetattr that failed. With `repeat` an interrupted tcsetattr is repeated: the program's own
// restore, where an interruption is a signal whose handler has run (a stop from the background
// included: the process goes on only when continued). A signal handler's restore does not
// repeat it: from the background each attempt raises SIGTTOU again, and an ending signal must
// not leave the process stopped.
int give_back(const TerminalRestore::Saved& saved, bool go_below, bool repeat) {
  if (saved.output_changed) {
    if (go_below) {
      const int slot = saved.below_slot.load(std::memory_order_acquire);
      std::atomic_signal_fence(std::memory_order_acquire);
      raw_write(STDOUT_FILENO, saved.below[slot], saved.below_length[slot]);
    }
    raw_write(STDOUT_FILENO, saved.restore, saved.restore_length);
  }
  if (!saved.input_changed) return 0;
  const auto set = [&] { return tcsetattr(STDIN_FILENO, TCSANOW, &saved.input); };
  return (repeat ? retry_interrupted(set) : set()) == 0 ? 0 : errno;
}

// The program's settings again, after a stop.
void take_again(const TerminalRestore::Saved& saved) {
  if (saved.input_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved.raw);
  if (saved.output_changed) raw_write(STDOUT_FILENO, "\x1b[?7l", 5);
}

// Returns 0, or the errno of the tcsetattr that failed.
int restore_saved(TerminalRestore::Saved* saved, bool go_below, bool repeat) {
  if (saved == nullptr || saved->active.exchange(0) == 0) return 0;
  return give_back(*saved, go_below, repeat);
}

void wake_key_loop(const TerminalRestore::Saved& saved) {
  if (saved.wake[1] >= 0) {
    const char byte = 1;
    // A full pipe already wakes it.
    (void)!retry_interrupted([&] { return write(saved.wake[1], &byte, 1); });
  }
}

void set_action(int signal_number, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  sigaction(signal_number, &action, nullptr);
}

// The signal's own action: it ends (or stops) the process as it would have without the program's
// handler, so the parent sees how it ended and a crash still dumps its core.
void take_default_action(int signal_number) {
  sigset_t none;
  sigemptyset(&none);
  set_action(signal_number, SIG_DFL, none);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered here, inside the handler
}

// Every end by a signal comes here: the terminal is given back and the named temporary files of
// output files still open are removed, then the signal ends the process.
void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  restore_saved(g_registered.load(), true, false);
  remove_pending_temporary_files();
  take_default_action(signal_number);
  errno = saved_errno;
}

// The terminal taken again and a repaint asked for, once the process goes on.
void take_terminal_again() {
  TerminalRestore::Saved* saved = g_registered.load();
  if (saved != nullptr && saved->active.load() != 0) {
    take_again(*saved);
    saved->continued.store(1);
    wake_key_loop(*saved);
  }
}

void on_stop(int signal_number) {
  const int saved_errno = errno;
  TerminalRestore::Saved* saved = g_registered.load();
  if (saved != nullptr && saved->active.load() != 0) give_back(*saved, true, false);
  take_default_action(signal_number);  // stopped here until SIGCONT
  sigset_t none;
  sigemptyset(&none);
  set_action(signal_number, on_stop, none);
  // Also where the stop did not happen (a process group without a shell to continue it is not
  // stopped) and no SIGCONT follows.
  take_terminal_again();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  take_terminal_again();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  TerminalRestore::Saved* saved = g_registered.load();
  if (saved != nullptr) {
    saved->resized.store(1);
    wake_key_loop(*saved);
  }
  errno = saved_errno;
}

void restore_at_exit() {
  restore_saved(g_registered.load(), true, true);
}

// The handlers of the ending signals, and with `terminal` those of this process's terminal (stop,
// continue, resize). A signal the process was started ignoring stays ignored (nohup, a shell
// without job control). Each handler is set by one call that also gives the old action back;
// where that was "ignore", it is put back at once. Every signal is blocked meanwhile, so none is
// delivered to a handler that is about to be taken back: putting back "ignore" discards one that
// came in the meantime, and any other waits for its handler.
void install_signal_handlers(bool terminal) {
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &all, &before);
  const auto install = [](int signal_number, void (*handler)(int), const sigset_t& mask) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    struct sigaction old {};
    if (sigaction(signal_number, &action, &old) == 0 && old.sa_handler == SIG_IGN)
      sigaction(signal_number, &old, nullptr);
  };
  sigset_t ending;
  sigemptyset(&ending);
  for (int other : kEndingSignals) sigaddset(&ending, other);
  for (int other = SIGRTMIN; other <= SIGRTMAX; ++other) sigaddset(&ending, other);
  for (int signal_number : kEndingSignals) install(signal_number, on_ending_signal, ending);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    install(signal_number, on_ending_signal, ending);
  if (terminal) {
    sigset_t none;
    sigemptyset(&none);
    for (int signal_number : kStopSignals) install(signal_number, on_stop, none);
    set_action(SIGCONT, on_continue, none);
    set_action(SIGWINCH, on_resize, none);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void append(TerminalRestore::Saved& saved, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(saved.restore + saved.restore_length, text, n);
  saved.restore_length += n;
}

}  // namespace

TerminalRestore::TerminalRestore() : saved_(std::make_unique<Saved>()) {}

TerminalRestore::~TerminalRestore() {
  restore();
  Saved* mine = saved_.get();
  g_registered.compare_exchange_strong(mine, nullptr);
  for (int fd : saved_->wake) {
    if (fd >= 0) close(fd);
  }
}

void TerminalRestore::enter(const TerminalModes& modes) {
  Saved& saved = *saved_;
  if (modes.input) {
    if (retry_interrupted([&] { return tcgetattr(STDIN_FILENO, &saved.input); }) != 0) {
      failure_ = {Failure::Step::reading, "tcgetattr", errno};
      return;
    }
    termios raw = saved.input;
    // Every key arrives at once and unchanged: no echo, no line editing, Enter as 0x0D, Ctrl-S,
    // Ctrl-Q, Ctrl-V and Ctrl-O as bytes.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    if (modes.break_key_is_input) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved.raw = raw;
    if (retry_interrupted([&] { return tcsetattr(STDIN_FILENO, TCSANOW, &raw); }) != 0) {
      failure_ = {Failure::Step::changing, "tcsetattr", errno};
      return;
    }
    saved.input_changed = true;
  }
  if (modes.output) {
    saved.output_changed = true;
    append(saved, "\x1b[0m\x1b[?7h");
    if (modes.cursor_shapes) append(saved, "\x1b[0 q");
    append(saved, "\x1b[?25h");
  }
  // The handlers of the ending signals are set even with nothing to restore: they also remove
  // the named temporary files of output files still open.
  const bool changed = saved.input_changed || saved.output_changed;
  if (changed) {
    if (retry_interrupted([&] { return pipe(saved.wake); }) == 0) {
      for (int fd : saved.wake) {
        const int flags = retry_interrupted([&] { return fcntl(fd, F_GETFL); });
        retry_interrupted([&] { return fcntl(fd, F_SETFL, flags | O_NONBLOCK); });
        retry_interrupted([&] { return fcntl(fd, F_SETFD, FD_CLOEXEC); });
      }
    } else {
      saved.wake[0] = saved.wake[1] = -1;
    }
    saved.active.store(1);
    g_registered.store(&saved);
    static bool exit_hook = false;
    if (!exit_hook) std::atexit(restore_at_exit);
    exit_hook = true;
  }
  install_signal_handlers(changed);
  if (modes.output) write_all(STDOUT_FILENO, "\x1b[?7l");
}

void TerminalRestore::restore() {
  if (const int failed = restore_saved(saved_.get(), false, true); failed != 0)
    failure_ = {Failure::Step::giving_back, "tcsetattr", failed};
}

TerminalGuard::Failure TerminalRestore::take_failure() {
  return std::exchange(failure_, Failure{});
}

void TerminalRestore::note_row_below(int row, int terminal_rows) {
  Saved& saved = *saved_;
  const int next = saved.below_slot.load() == 0 ? 1 : 0;
  const int n = row < terminal_rows ? std::snprintf(saved.below[next], sizeof saved.below[next],
                                                    "\x1b[%dH", row + 1)
                                    : std::snprintf(saved.below[next], sizeof saved.below[next],
                                                    "\x1b[%dH\r\n", terminal_rows);
  saved.below_length[next] = static_cast<std::size_t>(n);
  std::atomic_signal_fence(std::memory_order_release);
  saved.below_slot.store(next, std::memory_order_release);
}

std::string_view TerminalRestore::move_below() const {
  const int slot = saved_->below_slot.load();
  return {saved_->below[slot], saved_->below_length[slot]};
}

TerminalRestore::Events TerminalRestore::take_events() {
  Saved& saved = *saved_;
  if (saved.wake[0] >= 0) {
    char bytes[64];
    while (retry_interrupted([&] { return read(saved.wake[0], bytes, sizeof bytes); }) > 0) {
    }
  }
  Events events;
  events.resized = saved.resized.exchange(0) != 0;
  events.continued = saved.continued.exchange(0) != 0;
  return events;
}

int TerminalRestore::wake_handle() const {
  return saved_->wake[0];
}

TerminalSize terminal_size(int fd) {
  winsize size{};
  if (retry_interrupted([&] { return ioctl(fd, TIOCGWINSZ, &size); }) != 0) return {};
  return {size.ws_col, size.ws_row};
}

bool can_draw_on(const char* term, TerminalSize size) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  if (size.columns == 0 && size.rows == 0) return true;
  return size.columns >= kMinimumColumns && size.rows >= kMinimumRows;
}

std::string terminal_refusal(const char* term, TerminalSize size) {
  std::string text = "needs a terminal of at least " + std::to_string(kMinimumColumns) + " x " +
                     std::to_string(kMinimumRows) + "; ";
  if (term == nullptr || *term == '\0') return text + "TERM is not set";
  if (std::strcmp(term, "dumb") == 0) return text + "TERM is dumb";
  return text + "this one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows);
}

bool terminal_has_cursor_shapes(const char* term) {
  return term == nullptr || std::strncmp(term, "linux", 5) != 0;
}

int write_all(int fd, std::string_view bytes) {
  return raw_write(fd, bytes.data(), bytes.size());
}

void TerminalPresenter::present(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  model_ = screen;
  used_rows_ = update.used_rows;
  if (restore_.take_events().any()) {
    repaint();
    if (update.bells > 0) write_all(fd_, std::string(static_cast<std::size_t>(update.bells), '\a'));
    return;
  }
  show(screen, update);
}

void TerminalPresenter::show(const Screen& screen, const ConsoleUpdate& update) {
  if (too_small_) return;  // the size message stays until the terminal is large enough
  // The size is asked for every update, as the window may have been resized since the last.
  const TerminalSize size = terminal_size(fd_);
  options_.terminal_columns = size.columns;
  options_.terminal_rows = size.rows;
  const int top = view_top(screen, options_.rows);
  const Screen view = screen_view(screen, top);
  const bool whole = !drawn_ || top != top_;
  const std::string bytes = whole ? render_full_screen(view, options_, update.bells)
                                  : render_screen(shown_, view, options_, update.bells);
  shown_ = view;
  top_ = top;
  drawn_ = true;
  write_all(fd_, bytes);
  restore_.note_row_below(row_below(screen, update.used_rows) - top, options_.rows);
}

void TerminalPresenter::repaint() {
  const TerminalSize size = terminal_size(fd_);
  // A terminal of 24 rows shows the view; a smaller one (where a program that does not need the
  // whole screen goes on) gets every row, and what does not fit scrolls away.
  options_.rows = size.rows == kMinimumRows ? kMinimumRows : kScreenRows;
  if (!program_.empty() && !can_draw_on("xterm", size)) {
    // In place of the screen until the terminal is large enough again.
    too_small_ = true;
    // On two rows, for the terminal does not wrap: "<program> needs ... 24;", "this one is ...".
    const std::string refusal = terminal_refusal("xterm", size);
    const std::size_t split = refusal.find("; ");
    write_all(fd_, "\x1b[0m\x1b[H\x1b[2J" + program_ + " " + refusal.substr(0, split + 1) +
                       "\x1b[2H" + refusal.substr(split + 2) + ".");
    restore_.note_row_below(2, size.rows > 0 ? size.rows : 2);
    return;
  }
  too_small_ = false;
  drawn_ = false;
  show(model_, ConsoleUpdate{0, used_rows_});
}

void TerminalPresenter::hold_key() {
  write_all(fd_, "\a");
}

void TerminalPresenter::refresh() {
  const bool any = restore_.take_events().any();  // always taken: that empties the wake pipe
  if (finished_ || !any) return;
  repaint();
}

void TerminalPresenter::finish(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  present(screen, update);
  finished_ = true;
  write_all(fd_, restore_.move_below());
  restore_.restore();
}

}  // namespace tally
