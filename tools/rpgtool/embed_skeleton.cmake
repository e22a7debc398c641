cmake_minimum_required(VERSION 3.20)
# Writes OUT, a C++ source holding the files of "rpgtool new": every file
# below TEMPLATES as it lies there, and the files named in ART (relative to
# ART_DIR, separated by commas) below src/. Those named in EXECUTABLES are
# written executable.
# cmake -DOUT=... -DTEMPLATES=... -DART_DIR=... -DART=a,b -DEXECUTABLES=x -P embed_skeleton.cmake
string(REPLACE "," ";" ART "${ART}")
file(GLOB_RECURSE templates RELATIVE ${TEMPLATES} ${TEMPLATES}/*)
set(entries "")
foreach(rel ${templates})
  list(APPEND entries "${rel}|${TEMPLATES}/${rel}")
endforeach()
foreach(rel ${ART})
  list(APPEND entries "src/${rel}|${ART_DIR}/${rel}")
endforeach()
list(SORT entries)

set(arrays "")
set(table "")
set(n 0)
foreach(entry ${entries})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
  if(size EQUAL 0)
    set(bytes "0")  # an array has one element at least
  endif()
  string(APPEND arrays "const unsigned char file${n}[] = {\n    ${bytes}};\n")
  set(executable false)
  if(name IN_LIST EXECUTABLES)
    set(executable true)
  endif()
  string(APPEND table "    {\"${name}\", file${n}, ${size}, ${executable}},\n")
  math(EXPR n "${n} + 1")
endforeach()

file(WRITE ${OUT}.new "// Made by tools/rpgtool/embed_skeleton.cmake: the files of rpgtool new.
#include \"tools/rpgtool/newgame.h\"

namespace rpgtool {
namespace {
${arrays}}  // namespace

const EmbeddedFile skeletonFiles[] = {
${table}};
const std::size_t skeletonFileCount = ${n};

}  // namespace rpgtool
")
# Rewritten only when it changed, so that nothing builds again for nothing.
configure_file(${OUT}.new ${OUT} COPYONLY)
file(REMOVE ${OUT}.new)
