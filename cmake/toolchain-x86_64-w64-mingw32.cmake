# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which the
# C++ standard library's threads need). Each .exe is linked statically, so it stands alone.
# ctest runs the test programs through wine, with its own prefix in the build directory.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALLY_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
