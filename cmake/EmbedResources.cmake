# tresorio_embed_resources(TARGET OUTPUT NAME FILE [NAME FILE ...]):
# compiles text files into TARGET as BuiltInResourceText(NAME)
# (src/framework/builtin_resources.h). OUTPUT is the generated source file's
# name below the build folder; it is rebuilt when a file changes.
#
# Run as a script (cmake -P) it writes that source:
#   -DOUT=<file.cpp> -DENTRIES=<NAME|FILE|NAME|FILE...>
if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "|" ";" entries "${ENTRIES}")
  set(body "")
  set(lookup "")
  list(LENGTH entries n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET entries ${i} name)
    list(GET entries ${j} file)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " hex "${hex}")
    string(APPEND body "const unsigned char k${name}[] = {\n    ${hex}0x00};\n")
    string(APPEND lookup "    if (name == \"${name}\") return {reinterpret_cast<const char*>(k${name}), sizeof k${name} - 1};\n")
  endforeach()
  file(WRITE "${OUT}.tmp" "// Generated from resources/ at build time; do not edit.
#include \"framework/builtin_resources.h\"

namespace tresorio {
namespace {
${body}}  // namespace

std::string_view BuiltInResourceText(std::string_view name) {
${lookup}    return {};
}

}  // namespace tresorio
")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(TRESORIO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tresorio_embed_resources target output)
  set(entries "")
  set(files "")
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} name)
    list(GET args ${j} file)
    list(APPEND files ${file})
    if(entries)
      string(APPEND entries "|")
    endif()
    string(APPEND entries "${name}|${file}")
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated/${output})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DENTRIES=${entries}" -P ${TRESORIO_EMBED_SCRIPT}
    DEPENDS ${files} ${TRESORIO_EMBED_SCRIPT}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
