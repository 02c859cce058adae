# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# compiler, so std::thread and std::mutex work). The runtime libraries are
# linked statically: the .exe files need no DLL beside them.
# TRESORIO_MINGW_PREFIX names the folder of the cross-built libraries
# (scripts/setup-windows.sh prints it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRESORIO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TRESORIO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRESORIO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRESORIO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TRESORIO_MINGW_TRIPLET})
if(DEFINED ENV{TRESORIO_MINGW_PREFIX} AND NOT TRESORIO_MINGW_PREFIX)
  set(TRESORIO_MINGW_PREFIX $ENV{TRESORIO_MINGW_PREFIX})
endif()
if(TRESORIO_MINGW_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TRESORIO_MINGW_PREFIX})
endif()
# Passed on to the try_compile projects CMake makes while it configures.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRESORIO_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# The test programs run through Wine.
find_program(TRESORIO_WINE NAMES wine wine64)
if(TRESORIO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRESORIO_WINE})
endif()
