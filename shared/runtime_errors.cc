#include "shared/runtime_errors.h"

#include <cstdio>
#include <cstring>

#include "shared/platform_errno.h"

namespace tally {
namespace {

// Numbers strictly rising (so each has one row) from 1 to 255, and each message its own: the
// names in error:: find their number by its message.
constexpr bool table_is_sound() {
  int previous = 0;
  for (const ErrorText& row : kErrorTable) {
    if (row.number <= previous || row.number > 255 || row.message.empty()) return false;
    previous = row.number;
    int same = 0;
    for (const ErrorText& other : kErrorTable) same += other.message == row.message ? 1 : 0;
    if (same != 1) return false;
  }
  return true;
}
static_assert(table_is_sound());

constexpr const char* kUnprintable = "Unprintable error";

// The C library's text of an errno; a Windows error that no errno describes by its code.
std::string errno_text(int errno_value) {
  if (errno_value::is_windows_code(errno_value))
    return "Windows error " + std::to_string(errno_value::windows_code_of(errno_value));
  return std::strerror(errno_value);
}

}  // namespace

ErrorLocation location_of(const char* file, unsigned line) {
  const char* base = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  // FNV-1a folded to 16 bits: stable across builds, so a report names the same file every time.
  std::uint32_t hash = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 16777619u;
  }
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
          static_cast<std::uint16_t>(line)};
}

std::string format_location(ErrorLocation where) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(where.segment),
                static_cast<unsigned>(where.offset));
  return text;
}

std::string_view error_message(int number) {
  for (const ErrorText& row : kErrorTable) {
    if (row.number == number) return row.message;
  }
  return kUnprintable;
}

const char* RuntimeError::what() const noexcept {
  return error_message(number_).data();
}

void raise_runtime_error(int number, const char* file, unsigned line) {
  throw RuntimeError(number, location_of(file, line));
}

void raise_runtime_error_for(int number, std::string reason, const char* file, unsigned line) {
  throw RuntimeError(number, location_of(file, line), ErrorCause{{}, 0, std::move(reason), {}, 0});
}

void raise_file_error(int number, std::string path, int errno_value, const char* file,
                      unsigned line) {
  raise_file_error_at(number, location_of(file, line), std::move(path), errno_value);
}

void raise_file_error_for(int number, std::string path, std::string reason, const char* file,
                          unsigned line) {
  throw RuntimeError(number, location_of(file, line),
                     ErrorCause{std::move(path), 0, std::move(reason), {}, 0});
}

void raise_file_error_at(int number, ErrorLocation where, std::string path, int errno_value) {
  throw RuntimeError(number, where, ErrorCause{std::move(path), errno_value, {}, {}, 0});
}

std::string error_cause_line(std::string_view program, const RuntimeError& failure) {
  const ErrorCause& cause = failure.cause();
  std::string line(program);
  line += ": ";
  if (!cause.origin.empty()) {
    line += cause.origin;
    line += ": ";
    if (!cause.reason.empty() || cause.path.empty()) {
      line += cause.reason.empty() ? std::string(error_message(failure.number())) : cause.reason;
      return line;
    }
  }
  if (!cause.path.empty()) {
    line += cause.path;
    line += ": ";
    if (cause.errno_value != 0) {
      line += errno_text(cause.errno_value);
    } else if (!cause.reason.empty()) {
      line += cause.reason;
    } else {
      line += error_message(failure.number());
    }
    return line;
  }
  line += error_message(failure.number());
  if (!cause.reason.empty()) {
    line += ": ";
    line += cause.reason;
  }
  return line;
}

}  // namespace tally
