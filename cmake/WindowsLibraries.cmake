# The libraries of the Windows build, cross-built by scripts/setup-windows.sh
# into TRESORIO_MINGW_PREFIX (static; {fmt}, pugixml and GoogleTest
# install their own CMake packages there).
if(NOT TRESORIO_MINGW_PREFIX)
  message(FATAL_ERROR "TRESORIO_MINGW_PREFIX is not set: run scripts/setup-windows.sh and pass the folder it prints")
endif()
set(_lib ${TRESORIO_MINGW_PREFIX}/lib)
set(_inc ${TRESORIO_MINGW_PREFIX}/include)

add_library(tresorio_lzma STATIC IMPORTED GLOBAL)
set_target_properties(tresorio_lzma PROPERTIES IMPORTED_LOCATION ${_lib}/liblzma.a
  INTERFACE_INCLUDE_DIRECTORIES ${_inc} INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)

find_library(TRESORIO_MINGW_ZLIB NAMES libz.a z REQUIRED)
add_library(tresorio_archive STATIC IMPORTED GLOBAL)
set_target_properties(tresorio_archive PROPERTIES IMPORTED_LOCATION ${_lib}/libarchive.a
  INTERFACE_INCLUDE_DIRECTORIES ${_inc} INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "tresorio_lzma;${TRESORIO_MINGW_ZLIB};bcrypt;advapi32")

