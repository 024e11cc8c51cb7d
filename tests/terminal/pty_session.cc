/*
 * Starts a program under a pseudo-terminal, feeds it input and gathers what it writes, so that a
 * test can drive it and look at its screen. The PtySession constructor forks; the child sets up
 * its descriptors and executes the program, while the parent keeps the terminal's master side and
 * its ends of any pipes, all non-blocking. No thread reads in the background: output arrives only
 * while pump runs, which send and the wait functions call in a loop. wait_exit records the reaped
 * status in status_, and signal and the destructor consult it before they touch the process.
 * run_redirected does a whole run in one call over three pipes, without a terminal.
 */
#include "terminal/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tally::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The environment of the child: the test's own, with TERM and the size variables replaced.
std::vector<std::string> child_environment(const std::vector<std::string>& extra, bool terminal) {
  std::vector<std::string> env;
  // The name of an entry with its '='; an entry of a name alone removes that name.
  auto name_of = [](const std::string& entry) {
    // Every name is compared with its '=' attached. With extra holding "LANG=C" and "HOME", the
    // inherited LANG and HOME are both dropped, LANG=C is appended below, and HOME stays absent
    // because its entry has no '='.
    const std::size_t equals = entry.find('=');
    return equals == std::string::npos ? entry + "=" : entry.substr(0, equals + 1);
  };
  bool term_given = false;
  for (const std::string& e : extra) term_given = term_given || name_of(e) == "TERM=";
  auto overridden = [&](const std::string& entry) {
    const std::string name = name_of(entry);
    // These three are dropped even when extra does not mention them, so a size or terminal type
    // inherited from the test's own terminal cannot contradict the one the program runs in.
    if (name == "TERM=" || name == "COLUMNS=" || name == "LINES=") return true;
    for (const std::string& e : extra) {
      if (name_of(e) == name) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env.emplace_back(*e);
  }
  if (terminal && !term_given) env.emplace_back("TERM=xterm-256color");
  for (const std::string& e : extra) {
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  return env;
}

// The result borrows the strings' buffers, so the strings must outlive it and stay unchanged. The
// closing null is how execve finds the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// In the child, after fork: the standard signal state, the directory, then the program.
[[noreturn]] void exec_child(const std::string& program, std::vector<std::string> argv_strings,
                             std::vector<std::string> env_strings, const std::string& directory) {
  // The signal mask and ignored signals survive execve. Without this reset the program would
  // inherit, among others, the ignored SIGPIPE that this file sets in the test process.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGTTIN})
    ::signal(s, SIG_DFL);
  // Failures show up as exit statuses: 126 for the directory, 127 for a program that could not be
  // executed. _exit is used so that exit handlers and buffered output copied from the test do not
  // run or appear a second time.
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

// In the child of forkpty, which leads the terminal's session and its foreground group: runs the
// program as a job in a process group of its own, in the foreground or the background, waits for
// it as a shell does, and ends as it ended. A background job that the terminal stops is killed
// and told as kStoppedJob; a foreground job that stops is waited for until it goes on.
[[noreturn]] void run_as_job(const std::string& program, std::vector<std::string> argv,
                             std::vector<std::string> env, const std::string& directory,
                             bool foreground) {
  // A gate that holds the job back until its group and the foreground are settled. Nothing is ever
  // written: the job's read returns 0 once every write end is closed, which is why the job closes
  // its own copy first.
  int ready[2];
  if (pipe(ready) != 0) _exit(127);
  const pid_t job = fork();
  if (job < 0) _exit(127);
  if (job == 0) {
    setpgid(0, 0);
    close(ready[1]);
    char byte;
    while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    exec_child(program, std::move(argv), std::move(env), directory);
  }
  // Set by both parent and child, so the group exists whichever of them runs first.
  setpgid(job, job);
  if (foreground) {
    ::signal(SIGTTOU, SIG_IGN);
    // Done before the gate opens, since a job reading the terminal while still in the background
    // would be stopped by SIGTTIN.
    tcsetpgrp(STDIN_FILENO, job);
  }
  close(ready[0]);
  close(ready[1]);  // the job may start now
  int raw = 0;
  for (;;) {
    // WUNTRACED makes waitpid return for a stop as well as for an end. A stopped foreground job
    // simply leads to another wait.
    const pid_t r = waitpid(job, &raw, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) _exit(127);
    if (!WIFSTOPPED(raw)) break;
    if (!foreground) {
      kill(job, SIGKILL);
      _exit(kStoppedJob);
    }
  }
  if (WIFEXITED(raw)) _exit(WEXITSTATUS(raw));
  // Ended by a signal: end by the same one, without a core of this process.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  ::signal(WTERMSIG(raw), SIG_DFL);
  kill(getpid(), WTERMSIG(raw));
  // Reached only if the signal did not end this process; SIGTERM, number 15, then gives 143.
  _exit(128 + WTERMSIG(raw));
}

// Expects a status from a waitpid call without WUNTRACED: whatever is not a normal exit is taken
// as death by a signal.
ExitStatus decode_status(int raw) {
  if (WIFEXITED(raw)) return exited_with(WEXITSTATUS(raw));
  return killed_by(WTERMSIG(raw));
}

// Reads what `fd` has into `into`; false once it has reached its end (or failed).
bool drain(int fd, std::string& into) {
  // Needs a non-blocking descriptor, or the last read would hang instead of returning true. Bytes
  // read before the end are kept even when the result is false, so callers must use them in both
  // cases.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // 0: end; EIO: the terminal's other side is closed
  }
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return "signal " + std::to_string(status.signal);
}

PtySession::PtySession(const PtyOptions& options)
    : options_(options), screen_(std::make_unique<VtermScreen>(options.rows, options.columns)) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not take the test with it
  // -1 marks a pipe that was not asked for; child and parent both test for it below.
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (options.standard_input && pipe(in_pipe) != 0) throw std::runtime_error("pipe");
  int error_pipe[2] = {-1, -1};
  if (options.capture_output && pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  if (options.capture_error && pipe(error_pipe) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv{options.program};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = child_environment(options.environment, true);

  // Handing the size to forkpty means the program sees the right dimensions from its first query,
  // with no resize in between.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // forkpty has already put the terminal on all three standard descriptors. Each redirection
    // replaces one of them, and the terminal remains the controlling one.
    if (in_pipe[0] >= 0) {
      dup2(in_pipe[0], STDIN_FILENO);
      close(in_pipe[0]);
      close(in_pipe[1]);
    }
    if (out_pipe[1] >= 0) {
      dup2(out_pipe[1], STDOUT_FILENO);
      close(out_pipe[0]);
      close(out_pipe[1]);
    }
    // Comes after the pipe, so the file wins if both are given. It is opened before the change of
    // directory, so a relative path counts from the test's directory.
    if (!options.output_file.empty()) {
      const int fd = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0) _exit(125);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    }
    if (error_pipe[1] >= 0) {
      dup2(error_pipe[1], STDERR_FILENO);
      close(error_pipe[0]);
      close(error_pipe[1]);
    }
    // With either option pid_ is the waiting parent of the job, not the program itself. If both
    // are set, the job runs in the foreground.
    if (options.background || options.job_control)
      run_as_job(options.program, argv, env, options.working_directory, options.job_control);
    exec_child(options.program, argv, env, options.working_directory);
  }
  set_nonblocking(master_);
  if (in_pipe[0] >= 0) {
    // The parent gives up the program's end of each pipe. Holding a write end here would keep
    // drain from ever seeing the end of the output.
    close(in_pipe[0]);
    input_pipe_ = in_pipe[1];
    set_nonblocking(input_pipe_);
    pending_input_ = *options.standard_input;
    write_pending_input();
  }
  if (out_pipe[1] >= 0) {
    close(out_pipe[1]);
    output_pipe_ = out_pipe[0];
    set_nonblocking(output_pipe_);
  }
  if (error_pipe[1] >= 0) {
    close(error_pipe[1]);
    error_pipe_ = error_pipe[0];
    set_nonblocking(error_pipe_);
  }
}

PtySession::~PtySession() {
  // A process already reaped must not be signalled, as its number may belong to another by now.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  for (int fd : {master_, input_pipe_, output_pipe_, error_pipe_}) {
    if (fd >= 0) close(fd);
  }
}

// Writes as much as the pipe takes and leaves the rest for the next pump. Once nothing is pending
// the pipe is closed, which the program sees as end of input; an empty standard input therefore
// closes at once.
void PtySession::write_pending_input() {
  while (input_pipe_ >= 0 && !pending_input_.empty()) {
    const ssize_t n = write(input_pipe_, pending_input_.data(), pending_input_.size());
    if (n > 0) {
      pending_input_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      pending_input_.clear();  // the program closed its input
    }
  }
  if (input_pipe_ >= 0 && pending_input_.empty()) {
    close(input_pipe_);
    input_pipe_ = -1;
  }
}

void PtySession::pump(int wait_ms) {
  write_pending_input();
  pollfd fds[4];
  nfds_t count = 0;
  if (!master_closed_) fds[count++] = {master_, POLLIN, 0};
  if (output_pipe_ >= 0) fds[count++] = {output_pipe_, POLLIN, 0};
  if (error_pipe_ >= 0) fds[count++] = {error_pipe_, POLLIN, 0};
  if (input_pipe_ >= 0) fds[count++] = {input_pipe_, POLLOUT, 0};
  if (count == 0) {
    // Nothing is left to watch, but the wait still has to pass, or wait_until would spin while the
    // process is ending.
    poll(nullptr, 0, wait_ms);
    return;
  }
  if (poll(fds, count, wait_ms) <= 0) return;
  if (!master_closed_) {
    std::string bytes;
    // Only the flag changes at the end; master_ stays open until the destructor, because other
    // methods still use it.
    if (!drain(master_, bytes)) master_closed_ = true;
    if (!bytes.empty()) {
      output_ += bytes;
      screen_->feed(bytes);
    }
  }
  if (output_pipe_ >= 0 && !drain(output_pipe_, captured_)) {
    close(output_pipe_);
    output_pipe_ = -1;
  }
  if (error_pipe_ >= 0 && !drain(error_pipe_, captured_error_)) {
    close(error_pipe_);
    error_pipe_ = -1;
  }
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the terminal sends SIGWINCH to its foreground group
  screen_->resize(rows, columns);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Pumping also empties the program's output. A program blocked on writing would not get
      // round to reading, and both sides would wait for each other.
      pump(10);  // the terminal's input is full: let the program catch up
    } else {
      return;
    }
  }
}

bool PtySession::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Pumps without waiting and tests the condition before the deadline, so even a limit of zero
    // takes in what has already arrived and checks once.
    pump(0);
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    pump(20);
  }
}

bool PtySession::wait_for_text(std::string_view text, std::chrono::milliseconds limit) {
  return wait_until([&] { return screen_->text(true).find(text) != std::string::npos; }, limit);
}

std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds limit) {
  const bool ended = wait_until(
      [this] {
        if (!status_) {
          int raw = 0;
          // Asked only until it succeeds, since a process can be reaped just once. If a descendant
          // still holds the terminal or a pipe open, the limit can pass with status_ already set;
          // a later call then waits only for the streams to end.
          if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = decode_status(raw);
        }
        // The last bytes may still be on their way after the program has gone.
        return status_ && master_closed_ && output_pipe_ < 0 && error_pipe_ < 0;
      },
      limit);
  if (!ended) return std::nullopt;
  return status_;
}

void PtySession::signal(int signal_number) {
  if (status_) return;
  if (options_.job_control) {
    // The foreground group is the job's, so the signal reaches the whole group, as a key press
    // would. Until the job has been given the terminal the group is still pid_, and the plain kill
    // below applies.
    const pid_t group = tcgetpgrp(master_);
    if (group > 0 && group != pid_) {
      kill(-group, signal_number);
      return;
    }
  }
  kill(pid_, signal_number);
}

int PtySession::input_waiting() const {
  // Opens the program's side of the terminal, where FIONREAD counts input not yet read; on the
  // master it would count output. O_NOCTTY keeps it from becoming the test's controlling terminal.
  // Failure gives -1, distinct from 0 for nothing waiting.
  const int fd = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
  close(fd);
  return waiting;
}

TerminalSettings PtySession::terminal_settings() const {
  TerminalSettings settings;
  const int fd = open(ptsname(master_), O_RDWR | O_NOCTTY);
  // On failure here or in tcgetattr the caller gets a default-constructed TerminalSettings.
  if (fd < 0) return settings;
  termios t{};
  const int got = tcgetattr(fd, &t);
  close(fd);
  if (got != 0) return settings;
  settings.echo = (t.c_lflag & ECHO) != 0;
  settings.canonical = (t.c_lflag & ICANON) != 0;
  settings.signals = (t.c_lflag & ISIG) != 0;
  return settings;
}

RedirectedRun run_redirected(const std::string& program, const std::vector<std::string>& args,
                             const std::string& working_directory, const std::string& input,
                             std::chrono::milliseconds limit) {
  ::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = child_environment({}, false);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no controlling terminal
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The child must drop the originals too: its own copy of the input's write end would keep it
    // from seeing end of input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    exec_child(program, argv, env, working_directory);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);
  RedirectedRun run;
  std::string pending = input;
  int to_child = in_pipe[1];
  int from_child = out_pipe[0];
  int errors_from_child = err_pipe[0];
  const auto deadline = Clock::now() + limit;
  while ((from_child >= 0 || errors_from_child >= 0) && Clock::now() < deadline) {
    // Writing takes turns with reading, so a program that answers while it is being fed cannot
    // fill its output pipe and block for good. A full pipe leaves the loop with the rest still
    // pending.
    while (to_child >= 0 && !pending.empty()) {
      const ssize_t n = write(to_child, pending.data(), pending.size());
      if (n > 0) {
        pending.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else {
        pending.clear();
      }
    }
    if (to_child >= 0 && pending.empty()) {
      close(to_child);
      to_child = -1;
    }
    pollfd fds[3] = {
        {from_child, POLLIN, 0}, {errors_from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
    // poll skips negative descriptors, so a stream that has ended needs no special case. The
    // result is not checked, because draining a non-blocking descriptor with nothing to read does
    // no harm.
    poll(fds, to_child >= 0 ? 3 : 2, 20);
    if (from_child >= 0 && !drain(from_child, run.output)) {
      close(from_child);
      from_child = -1;
    }
    if (errors_from_child >= 0 && !drain(errors_from_child, run.error)) {
      close(errors_from_child);
      errors_from_child = -1;
    }
  }
  if (to_child >= 0) close(to_child);
  const bool ended = from_child < 0 && errors_from_child < 0;
  for (int fd : {from_child, errors_from_child}) {
    if (fd >= 0) close(fd);
  }
  // Past the limit the program is killed and still reaped, but run.status is left alone, as it
  // would only report this SIGKILL. The output gathered so far is returned.
  if (!ended) kill(pid, SIGKILL);
  int raw = 0;
  if (waitpid(pid, &raw, 0) == pid && ended) run.status = decode_status(raw);
  return run;
}

}  // namespace tally::testing
