#pragma once
/// Run-time errors: the numbered failures that end a program through its error end.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tally {

/// A run-time error that has a message of its own.
struct ErrorText {
  int number;  // 1 to 255
  std::string_view message;
};

/// The run-time errors with a message of their own, in number order: the one list of the errors'
/// numbers and messages. Any other number from 1 to 255 has the message "Unprintable error".
inline constexpr ErrorText kErrorTable[] = {
    {5, "Illegal function call"},   {6, "Overflow"},
    {7, "Out of memory"},           {11, "Division by zero"},
    {25, "Device fault"},           {52, "Bad file name or number"},
    {53, "File not found"},         {54, "Bad file mode"},
    {55, "File already open"},      {57, "Device I/O error"},
    {59, "Bad record length"},      {61, "Disk full"},
    {62, "Input past end of file"}, {63, "Bad record number"},
    {64, "Bad file name"},          {67, "Too many files"},
    {68, "Device unavailable"},     {70, "Permission denied"},
    {71, "Disk not ready"},         {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},
};

/// The number of the error in kErrorTable whose message is `message`. A message that is not in
/// the table does not compile.
consteval int error_numbered(std::string_view message) {
  for (const ErrorText& row : kErrorTable) {
    if (row.message == message) return row.number;
  }
  throw "no run-time error has this message";
}

/// The errors by name, each taken from its row of kErrorTable.
namespace error {
inline constexpr int illegal_function_call = error_numbered("Illegal function call");
inline constexpr int overflow = error_numbered("Overflow");
inline constexpr int out_of_memory = error_numbered("Out of memory");
inline constexpr int division_by_zero = error_numbered("Division by zero");
inline constexpr int device_fault = error_numbered("Device fault");
inline constexpr int bad_file_name_or_number = error_numbered("Bad file name or number");
inline constexpr int file_not_found = error_numbered("File not found");
inline constexpr int bad_file_mode = error_numbered("Bad file mode");
inline constexpr int file_already_open = error_numbered("File already open");
inline constexpr int device_io_error = error_numbered("Device I/O error");
inline constexpr int bad_record_length = error_numbered("Bad record length");
inline constexpr int disk_full = error_numbered("Disk full");
inline constexpr int input_past_end = error_numbered("Input past end of file");
inline constexpr int bad_record_number = error_numbered("Bad record number");
inline constexpr int bad_file_name = error_numbered("Bad file name");
inline constexpr int too_many_files = error_numbered("Too many files");
inline constexpr int device_unavailable = error_numbered("Device unavailable");
inline constexpr int permission_denied = error_numbered("Permission denied");
inline constexpr int disk_not_ready = error_numbered("Disk not ready");
inline constexpr int disk_media_error = error_numbered("Disk-media error");
inline constexpr int path_file_access_error = error_numbered("Path/File access error");
inline constexpr int path_not_found = error_numbered("Path not found");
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
  std::string origin;   // where the value came from, and the value ("tallymon.cfg line 2: C:\\BBS")
  int config_line = 0;  // the line of tallymon.cfg the value came from (0: none)
};

/// Carries a run-time error from `raise_runtime_error` to the program end (`run_program`), which
/// turns it into the error end. On the way a caller may catch it to add where the value came
/// from (`set_origin`, `set_reason`) and throw it on; the check and the run's warnings
/// (config_findings.h) catch one to make it a finding, and the program end catches a failed
/// close to turn the end into an error end.
class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, ErrorLocation where, ErrorCause cause = {})
      : number_(number), where_(where), cause_(std::move(cause)) {}
  int number() const { return number_; }
  ErrorLocation where() const { return where_; }
  const ErrorCause& cause() const { return cause_; }
  /// Adds the reason where the code that knows it sees the error pass.
  void set_reason(std::string reason) { cause_.reason = std::move(reason); }
  /// Adds where the value that failed came from, where the code that read it sees the error.
  void set_origin(std::string origin) { cause_.origin = std::move(origin); }
  /// Adds the line of tallymon.cfg the value that failed came from.
  void set_config_line(int line) { cause_.config_line = line; }
  const char* what() const noexcept override;

 private:
  int number_;
  ErrorLocation where_;
  ErrorCause cause_;
};

/// The line an error end writes to standard error, without its line end:
/// "<program>: <path>: <errno text>" for a file the file system failed on,
/// "<program>: <path>: <reason>" for a file refused for a reason in words,
/// "<program>: <path>: <message>" for a file refused without an errno or reason, and
/// "<program>: <message>" (then ": <reason>" where one is known) otherwise.
/// With an origin the line is "<program>: <origin>: " and then the reason, else the path's
/// part, else the message.
/// The errno text of a Windows error no errno describes is "Windows error <code>".
std::string error_cause_line(std::string_view program, const RuntimeError& failure);

/// Raises run-time error `number`; never returns. The location is taken from the call site.
[[noreturn]] void raise_runtime_error(int number, const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE());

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
