# Writes a C++ source holding every file of DIST as bytes, for the bridge to serve.
# Usage: cmake -DDIST=<folder> -DOUT=<file.cpp> -P embed.cmake
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
set(arrays "")
set(table "")
set(i 0)
foreach(name ${files})
  file(READ ${DIST}/${name} hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR size "${n} / 2")
  # Two hex digits per byte; a trailing 0 keeps an empty file's array legal.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char f${i}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(f${i}), ${size}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
set(text "// Generated from the page's files at build time; not kept in the repository.
#include \"host/bridge/assets.h\"

namespace fdsa::host {
namespace {
${arrays}}  // namespace

std::span<const Asset> embeddedAssets() {
  static const Asset all[] = {
${table}    {\"\", {}},
  };
  return {all, std::size(all) - 1};
}

}  // namespace fdsa::host
")
# Rewrite only on change, so that an unchanged page does not rebuild the program.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
