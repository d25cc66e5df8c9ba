# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers (posix thread model).
# The C and C++ runtimes are linked statically, so the programs need only system DLLs;
# the tests run under Wine through CTest's emulator.
set(KOLVAR_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
