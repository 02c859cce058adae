# tresorio_layer(NAME DEPS ...): a shared library of src/NAME/*.cpp and its
# platform implementation files (src/NAME/posix/*.cpp on POSIX).
function(tresorio_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(UNIX)
    file(GLOB psrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/posix/*.cpp)
    list(APPEND srcs ${psrcs})
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tresorio_${name} SHARED ${srcs})
  # A Windows build exports every function and class of a layer, as the ELF
  # build does by default. The layers share no data across their borders
  # (no extern variables, no static data members), which is what a
  # declspec macro per library would otherwise have to mark.
  set_target_properties(tresorio_${name} PROPERTIES WINDOWS_EXPORT_ALL_SYMBOLS ON)
  target_include_directories(tresorio_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tresorio_${name} PUBLIC ${L_DEPS})
endfunction()
