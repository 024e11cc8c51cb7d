#include "shared/runtime_errors.h"

#include <cstdio>
#include <cstring>

#include "shared/platform_errno.h"

namespace tally {
namespace {

struct MessageRow {
  int number;
  const char* text;
};

// The text of every error number that has one; any other number is "Unprintable error".
constexpr MessageRow kMessages[] = {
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
  for (const MessageRow& row : kMessages) {
    if (row.number == number) return row.text;
  }
  return kUnprintable;
}

const char* RuntimeError::what() const noexcept {
  return error_message(number_).data();
}

void raise_runtime_error(int number, const char* file, unsigned line) {
  throw RuntimeError(number, location_of(file, line));
}

void raise_runtime_error_at(int number, ErrorLocation where) {
  throw RuntimeError(number, where);
}

void raise_runtime_error_for(int number, std::string reason, const char* file, unsigned line) {
  throw RuntimeError(number, location_of(file, line), ErrorCause{{}, 0, std::move(reason)});
}

void raise_file_error(int number, std::string path, int errno_value, const char* file,
                      unsigned line) {
  raise_file_error_at(number, location_of(file, line), std::move(path), errno_value);
}

void raise_file_error_for(int number, std::string path, std::string reason, const char* file,
                          unsigned line) {
  throw RuntimeError(number, location_of(file, line),
                     ErrorCause{std::move(path), 0, std::move(reason)});
}

void raise_file_error_at(int number, ErrorLocation where, std::string path, int errno_value) {
  throw RuntimeError(number, where, ErrorCause{std::move(path), errno_value, {}});
}

std::string error_cause_line(std::string_view program, const RuntimeError& failure) {
  const ErrorCause& cause = failure.cause();
  std::string line(program);
  line += ": ";
  if (!cause.path.empty()) {
    line += cause.path;
    line += ": ";
    if (cause.errno_value != 0) return line + errno_text(cause.errno_value);
  }
  line += error_message(failure.number());
  if (!cause.reason.empty()) {
    line += ": ";
    line += cause.reason;
  }
  return line;
}

}  // namespace tally
