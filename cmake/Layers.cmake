# tresorio_layer(NAME DEPS ...): a library (shared on Linux, static on
# Windows) of src/NAME/*.cpp and its platform implementation files
# (src/NAME/posix/*.cpp on POSIX, src/NAME/win32/*.cpp on Windows).
function(tresorio_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(WIN32)
    file(GLOB psrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/win32/*.cpp)
  else()
    file(GLOB psrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/posix/*.cpp)
  endif()
  list(APPEND srcs ${psrcs})
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tresorio_${name} ${TRESORIO_LAYER_KIND} ${srcs})
  # A Windows build exports every function and class of a layer, as the ELF
  # build does by default. The layers share no data across their borders
  # (no extern variables, no static data members), which is what a
  # declspec macro per library would otherwise have to mark.
  set_target_properties(tresorio_${name} PROPERTIES WINDOWS_EXPORT_ALL_SYMBOLS ON)
  target_include_directories(tresorio_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tresorio_${name} PUBLIC ${L_DEPS})
endfunction()
