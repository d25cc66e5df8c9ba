# Shared part of the two MinGW-w64 toolchain files; KOLVAR_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
if(KOLVAR_MINGW_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR X86)
endif()

set(CMAKE_C_COMPILER ${KOLVAR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLVAR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLVAR_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KOLVAR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC's interprocedural register allocation trusts what it saw of an inline function in one
# object file, but on this target the linker may keep another object's copy, which clobbers
# other registers: calls into header templates then read garbage. It is switched off.
set(CMAKE_C_FLAGS_INIT "-fno-ipa-ra")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra")

# libgcc, libstdc++ and winpthread go into every program and DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a prefix inside the build folder (scripts/windows.sh makes
# it). The wine launcher picks the 64-bit or the 32-bit loader from the program itself.
find_program(KOLVAR_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all
  ${KOLVAR_WINE})
