#pragma once
// The page's files, embedded in the program at build time, and the content type of each.
#include <optional>
#include <span>
#include <string_view>

namespace fdsa::host {

struct Asset {
  std::string_view name;  // relative to the page's folder, '/' between folders
  std::string_view data;
};

// Every embedded file, by name (generated from frontend/dist).
std::span<const Asset> embeddedAssets();

// The file served for a request path ("/" is index.html); none for a name not embedded.
std::optional<Asset> findAsset(std::string_view path);

// The Content-Type header for a file name, by its extension.
std::string_view contentType(std::string_view name);

}  // namespace fdsa::host
