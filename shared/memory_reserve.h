#pragma once
/// Memory kept back for the end of a program that runs out of it. The exception that carries
/// std::bad_alloc, the error end's report and the line on standard error each need a little
/// memory, and an allocation fails only when none is left: so a reserve is taken at the start of
/// `main`, and the first allocation that fails gives it back before std::bad_alloc is thrown.
/// run_program turns that exception into the error end with error::out_of_memory; one that
/// escapes everything (it came before run_program, or during an end) ends the program here.

#include <cstddef>
#include <new>
#include <string_view>

namespace tally {

/// The bytes kept back: enough for the exception and the error end of either program.
inline constexpr std::size_t kMemoryReserveBytes = 64 * 1024;

/// Takes the reserve and sets the new handler that, at the first failed allocation, gives the
/// reserve back, takes itself away (a later failure throws std::bad_alloc at once) and throws
/// std::bad_alloc. False, with nothing set, when even the reserve cannot be had.
bool keep_memory_reserve();

/// Gives the reserve back and takes the new handler away; keep_memory_reserve may follow.
void release_memory_reserve();

/// The end of a program that ran out of memory with nothing else left to tell it: on standard
/// error, without allocating, "Out of memory in module <module> at address SSSS:OOOO" (the
/// report of an error end, when `with_report`) and "<module in lower case>: Out of memory".
/// Returns error::out_of_memory, the exit status.
int out_of_memory_end(std::string_view module, bool with_report);

/// Runs `body`, the whole of a program's `main` (returning its exit status), with the reserve
/// kept; a reserve that cannot be had, or a std::bad_alloc that escapes `body`, ends the
/// program with out_of_memory_end.
template <typename Body>
int run_with_memory_reserve(std::string_view module, bool with_report, Body&& body) {
  if (!keep_memory_reserve()) return out_of_memory_end(module, with_report);
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return out_of_memory_end(module, with_report);
  }
}

}  // namespace tally
