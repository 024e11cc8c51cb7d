#include "terminal/strace_runs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "support/temp_dir.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = (directory.empty() ? "." : directory) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// strace traces a small program and fails one of its calls, and shows the stack of each call;
// otherwise the reason why not.
std::string probe(const std::string& strace) {
#if defined(__SANITIZE_ADDRESS__)
  return "the address sanitizer's leak check cannot run in a traced process";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "the address sanitizer's leak check cannot run in a traced process";
#endif
#endif
  if (strace.empty()) return "strace is not installed (scripts/require-packages build)";
  TempDir dir;
  const std::string trace = dir.file("probe.trace");
  const RedirectedRun run = run_redirected(strace,
                                           {"-o", trace, "-k", "-e", "trace=uname", "-e",
                                            "inject=uname:error=EINTR:when=1", "--", "uname"},
                                           dir.path(), "");
  if (!run.status || !run.status->exited)
    return "strace did not end: " + (run.status ? describe(*run.status) : std::string("hangs"));
  const std::string text = read_file(trace);
  if (text.find("(INJECTED)") == std::string::npos)
    return "strace cannot trace or inject faults here: " + run.error;
  if (text.find("\n > ") == std::string::npos) return "strace shows no stacks here (-k)";
  return {};
}

// "1234 openat(AT_FDCWD, ...) = 3": the name of the call of a trace line, or empty for a line
// that is not a call ("--- SIGCHLD ...", "+++ exited ...", a call resumed).
std::string_view call_name(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i > 0) {
    while (i < line.size() && line[i] == ' ') ++i;
  }
  const std::size_t start = i;
  while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') ||
                             (line[i] >= '0' && line[i] <= '9') || line[i] == '_'))
    ++i;
  if (i == start || i >= line.size() || line[i] != '(') return {};
  return line.substr(start, i - start);
}

std::vector<std::string> with_program(std::vector<std::string> args, const std::string& program,
                                      const std::vector<std::string>& program_args) {
  args.push_back("--");
  args.push_back(program);
  args.insert(args.end(), program_args.begin(), program_args.end());
  return args;
}

}  // namespace

const std::string& strace_path() {
  static const std::string path = find_strace();
  return path;
}

const std::string& strace_unavailable() {
  static const std::string reason = probe(strace_path());
  return reason;
}

std::vector<TracedCall> read_trace(const std::string& path) {
  std::vector<TracedCall> calls;
  std::unordered_map<std::string, int> seen;
  std::ifstream in(path);
  std::string line;
  bool in_call = false;  // the frames that follow belong to the last call
  while (std::getline(in, line)) {
    if (line.rfind(" > ", 0) == 0) {
      if (in_call) calls.back().frames.push_back(line.substr(3));
      continue;
    }
    const std::string_view name = call_name(line);
    in_call = !name.empty();
    if (!in_call) continue;
    TracedCall call;
    call.name = std::string(name);
    call.line = line.substr(line.find(name));
    call.occurrence = ++seen[call.name];
    calls.push_back(std::move(call));
  }
  return calls;
}

std::size_t first_own_call(const std::vector<TracedCall>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (called_from(calls[i], "(main+")) return i;
  }
  return calls.size();
}

bool called_from(const TracedCall& call, const std::string& symbol) {
  for (const std::string& frame : call.frames) {
    if (frame.find(symbol) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> traced(const std::string& trace_file, const std::string& calls,
                                const std::string& program, const std::vector<std::string>& args) {
  return with_program({"-f", "-o", trace_file, "-k", "-e", "trace=" + calls}, program, args);
}

std::vector<std::string> injected(const std::string& trace_file, const std::string& call,
                                  const std::string& error, int when, const std::string& program,
                                  const std::vector<std::string>& args) {
  return with_program({"-f", "-o", trace_file, "-e", "trace=" + call, "-e",
                       "inject=" + call + ":error=" + error + ":when=" + std::to_string(when)},
                      program, args);
}

bool fault_injected(const std::string& path) {
  return read_file(path).find("(INJECTED)") != std::string::npos;
}

}  // namespace tally::testing
