# Writes a C++ file that holds the page's files as byte arrays, for
# hostsim/host/web_assets.h.
#   cmake -DOUT=file.cpp -DDIR=folder -DFILES=index.html,page.js,page.css -P embed_assets.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(table "")
set(n 0)
foreach(name IN LISTS FILES)
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND arrays "const char kAsset${n}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND table "    {\"/${name}\", \"${type}\", std::string_view(kAsset${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUT}.new "// Generated from hostsim/web by embed_assets.cmake; do not edit.
#include \"web_assets.h\"

namespace merivo::host::web {
namespace {

${arrays}
const WebAsset kAssets[] = {
${table}};

}  // namespace

std::span<const WebAsset> WebAssets() { return kAssets; }

}  // namespace merivo::host::web
")
# Unchanged output keeps its time stamp, so nothing is rebuilt for nothing.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
