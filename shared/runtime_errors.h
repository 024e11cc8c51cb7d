#pragma once
/// Run-time errors: the numbered failures that end a program through its error end.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

/// Error numbers the programs can raise.
namespace error {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int division_by_zero = 11;
inline constexpr int device_fault = 25;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int bad_record_length = 59;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
}  // namespace error

/// Where an error was raised: two 16-bit numbers, printed as SSSS:OOOO. The segment names the
/// source file of the failing step and the offset its line, so each raising place has its own.
struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};

/// The location of a place in the source: a 16-bit hash of the file's base name and the line.
ErrorLocation location_of(const char* file, unsigned line);

/// "SSSS:OOOO": each number as four upper-case hexadecimal digits with leading zeros.
std::string format_location(ErrorLocation where);

/// The message of error `number` (1 to 255), or "Unprintable error" for a number without one.
std::string_view error_message(int number);

/// What the program knows of an error's cause besides its number, for the line on standard
/// error: the file the file system was asked for, its errno, or the reason in a few words. The
/// console's report never shows it.
struct ErrorCause {
  std::string path;     // empty: no file involved
  int errno_value = 0;  // 0: no errno involved
  std::string reason;   // empty: none known
};

/// Carries a run-time error from `raise_runtime_error` to the program end, the only place that
/// catches it.
class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, ErrorLocation where, ErrorCause cause = {})
      : number_(number), where_(where), cause_(std::move(cause)) {}
  int number() const { return number_; }
  ErrorLocation where() const { return where_; }
  const ErrorCause& cause() const { return cause_; }
  /// Adds the reason where the code that knows it sees the error pass.
  void set_reason(std::string reason) { cause_.reason = std::move(reason); }
  const char* what() const noexcept override;

 private:
  int number_;
  ErrorLocation where_;
  ErrorCause cause_;
};

/// The line an error end writes to standard error, without its line end:
/// "<program>: <path>: <errno text>" for a file the file system failed on,
/// "<program>: <path>: <message>" for a file refused without an errno (then ": <reason>" where
/// one is known), and "<program>: <message>" (then ": <reason>") otherwise. The errno text of a
/// Windows error no errno describes is "Windows error <code>".
std::string error_cause_line(std::string_view program, const RuntimeError& failure);

/// Raises run-time error `number`; never returns. The location is taken from the call site.
[[noreturn]] void raise_runtime_error(int number, const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE());

/// Raises run-time error `number` at a location the caller already holds.
[[noreturn]] void raise_runtime_error_at(int number, ErrorLocation where);

/// Raises run-time error `number` with the reason in a few words, for standard error.
[[noreturn]] void raise_runtime_error_for(int number, std::string reason,
                                          const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE());

/// Raises run-time error `number` for the file at `path` (as the file system was asked for it),
/// with the errno of the failed call (0: none).
[[noreturn]] void raise_file_error(int number, std::string path, int errno_value,
                                   const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE());

/// Raises run-time error `number` for the file at `path`, refused before the file system was
/// asked, with the reason in a few words.
[[noreturn]] void raise_file_error_for(int number, std::string path, std::string reason,
                                       const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE());

/// raise_file_error at a location the caller already holds.
[[noreturn]] void raise_file_error_at(int number, ErrorLocation where, std::string path,
                                      int errno_value);

}  // namespace tally
