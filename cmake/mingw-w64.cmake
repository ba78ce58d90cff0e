# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread). The test programs run under Wine through cmake/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUMO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NUMO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUMO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NUMO_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NUMO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Each build folder has its own Wine prefix, made at the first test program that runs.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wine)
