# The part of the mingw-w64 toolchain files both Windows architectures share; each sets
# CMAKE_SYSTEM_PROCESSOR and TALLY_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)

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
