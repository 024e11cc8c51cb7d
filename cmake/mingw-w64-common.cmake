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

# The oldest Windows the programs run on is Vista (6.0): they import GetTickCount64,
# GetFileInformationByHandleEx and SetFileInformationByHandle, which it introduced. The headers
# offer nothing newer, and every .exe says so in its PE header, so that an older Windows refuses
# it at once instead of failing on a missing entry point. scripts/run-windows-tests checks each
# import against scripts/windows-vista-exports.txt.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0600")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0600")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0,--major-os-version,6,--minor-os-version,0")
# No display, no debug channels, no Mono or Gecko prompts: wine starts headless, as in CI.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= wine)
