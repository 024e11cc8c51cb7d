# Cross build for 32-bit Windows with Debian's mingw-w64 (the posix thread model, which the
# C++ standard library's threads need). Each .exe is linked statically, so it stands alone.
# ctest runs the test programs through wine, with its own prefix in the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALLY_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${TALLY_MINGW_TRIPLET}-gcc-posix)  # GoogleTest's project enables C too
set(CMAKE_CXX_COMPILER ${TALLY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/${TALLY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# No display, no debug channels, no Mono or Gecko prompts: wine starts headless, as in CI.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= wine)
