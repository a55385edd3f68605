#pragma once
// The places on this platform where space can usually be freed: which folders they are and which
// files are memory dumps. The words that advise on them live with the report.
#include <span>
#include <string_view>

namespace fdsa::platform {

struct CleanupLocation {
  std::string_view id;
  // Tested on a folder's full path and its name, both lower-cased.
  bool (*matches)(std::string_view path, std::string_view name);
};

struct CleanupLocations {
  std::span<const CleanupLocation> folders;  // in the order they are tested
  std::span<const std::string_view> dumps;   // lower-cased endings of memory-dump file paths
  // Whether a lower-cased folder path is a place the system's package manager or installer keeps,
  // or lies in one: what is there is removed through it, never by hand.
  bool (*managed)(std::string_view path) = nullptr;
};
const CleanupLocations& cleanupLocations();

}  // namespace fdsa::platform
