/*
 * Serves the page's embedded files: a request path is matched against the embedded names by a
 * linear search, and a name's extension picks its Content-Type.
 */
#include "host/bridge/assets.h"

namespace fdsa::host {

std::optional<Asset> findAsset(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  // Names compare byte for byte, so a path must equal an embedded name exactly once its leading
  // slash is dropped.
  std::string_view name = path == "/" ? "index.html" : path.substr(1);
  for (const Asset& a : embeddedAssets())
    if (a.name == name) return a;
  return std::nullopt;
}

std::string_view contentType(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The first suffix that matches wins, and matching is case-sensitive.
  for (const auto& [ext, type] : types)
    if (name.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace fdsa::host
