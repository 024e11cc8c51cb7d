#pragma once
/// The errno values the file layer tells apart that not every platform's C library defines.
/// Where one is missing it gets a value of its own, above every errno the library uses, so that
/// the platform's file system can still report that condition to the error table.

#include <cerrno>
#include <cstdint>

namespace tally::errno_value {

/// A failure that none of the errno names describes; the error table treats it as any failure
/// it does not name.
inline constexpr int unlisted = 2000;

/// A Windows error code that none of the errno names describes, carried with its number as an
/// errno value of its own (the base plus the code), so that the line for standard error can
/// name it. The error table treats it as any failure it does not name. Codes from 0x60000000
/// on (never one of a file call) are unlisted.
inline constexpr int windows_code_base = 0x20000000;
inline constexpr std::uint32_t last_windows_code = 0x5FFFFFFF;

constexpr int for_windows_code(std::uint32_t code) {
  return code <= last_windows_code ? windows_code_base + static_cast<int>(code) : unlisted;
}
constexpr bool is_windows_code(int value) {
  return value >= windows_code_base;
}
constexpr std::uint32_t windows_code_of(int value) {
  return static_cast<std::uint32_t>(value - windows_code_base);
}

#ifdef EDQUOT
inline constexpr int disk_quota = EDQUOT;  // the user's disk quota is used up
#else
inline constexpr int disk_quota = 2001;
#endif

#ifdef ENOMEDIUM
inline constexpr int no_medium = ENOMEDIUM;  // the drive has no medium in it
#else
inline constexpr int no_medium = 2002;
#endif

#ifdef EMEDIUMTYPE
inline constexpr int wrong_medium = EMEDIUMTYPE;  // a medium of a kind the drive cannot read
#else
inline constexpr int wrong_medium = 2003;
#endif

}  // namespace tally::errno_value
