#pragma once
/// The real programs run under strace(1): a trace of the system calls they make, with the stack
/// of each call, and a run in which one occurrence of one call fails with a chosen errno
/// (`-e inject=NAME:error=ERRNO:when=N`). strace counts a call's occurrences from the start of
/// the process, the dynamic loader's included; the program's own calls are those from the first
/// one made under its `main` to the end (the exit handlers included).

#include <cstddef>
#include <string>
#include <vector>

namespace tally::testing {

/// Why the tests cannot trace and inject here (no strace, no ptrace in this sandbox, no stacks):
/// the message of a skip; empty when they can.
const std::string& strace_unavailable();

/// The path of strace (valid when strace_unavailable() is empty).
const std::string& strace_path();

/// One system call of a trace written by `strace -o FILE -k`.
struct TracedCall {
  std::string name;                 // "openat"
  std::string line;                 // the call as strace shows it, without the process id
  std::vector<std::string> frames;  // its stack, innermost first
  int occurrence = 0;               // its number among the calls of that name, from 1
};

/// The calls of the trace at `path`, in their order.
std::vector<TracedCall> read_trace(const std::string& path);

/// The index of the first call made under the program's `main`; calls.size() when none is.
std::size_t first_own_call(const std::vector<TracedCall>& calls);

/// Whether any frame of `call` names `symbol` (part of a function's name as strace shows it,
/// "TerminalRestore::enter").
bool called_from(const TracedCall& call, const std::string& symbol);

/// The arguments of strace that trace `calls` (strace's -e trace= list) with their stacks into
/// `trace_file`, then `program` and `args`.
std::vector<std::string> traced(const std::string& trace_file, const std::string& calls,
                                const std::string& program, const std::vector<std::string>& args);

/// The arguments of strace that make occurrence `when` of `call` fail with `error` ("EINTR") and
/// record only that call into `trace_file` (where "(INJECTED)" shows that the occurrence came),
/// then `program` and `args`.
std::vector<std::string> injected(const std::string& trace_file, const std::string& call,
                                  const std::string& error, int when, const std::string& program,
                                  const std::vector<std::string>& args);

/// Whether the trace at `path` shows an injected fault.
bool fault_injected(const std::string& path);

}  // namespace tally::testing
