// The page's files (hostsim/web/), built into merivo-host so that --serve
// needs nothing beside the executable. The definitions are generated from the
// files at build time (hostsim/web/embed_assets.cmake).
#pragma once

#include <span>
#include <string_view>

namespace merivo::host::web {

struct WebAsset {
  std::string_view path;  // "/page.js"
  std::string_view type;  // "text/javascript; charset=utf-8"
  std::string_view bytes;
};

std::span<const WebAsset> WebAssets();

}  // namespace merivo::host::web
