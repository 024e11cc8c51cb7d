#pragma once
/// The errno values the file layer tells apart that not every platform's C library defines.
/// Where one is missing it gets a value of its own, above every errno the library uses, so that
/// the platform's file system can still report that condition to the error table.

#include <cerrno>

namespace tally::errno_value {

/// A failure that none of the errno names describes; the error table treats it as any failure
/// it does not name.
inline constexpr int unlisted = 2000;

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
