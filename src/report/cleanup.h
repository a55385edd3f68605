#pragma once
// Places where space can usually be freed, suggested from a finished result. Nothing is deleted:
// each suggestion is advice text with the sizes and paths it concerns.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/model.h"

namespace fdsa {

struct Suggestion {
  std::string ID;
  std::string Title;
  std::string Why;
  std::string How;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
  int64_t Places = 0;  // the folders and files it concerns; Paths names the first cleanupMaxPaths
  std::vector<std::string> Paths;
  bool PathsAreFiles = false;  // Paths name files, not folders
};

// A place where space can usually be freed, with the advice shown for it.
struct CleanupRule {
  std::string_view id, title, why, how;
  // Tested on a folder's full path and its name, both lower-cased.
  bool (*matches)(std::string_view path, std::string_view name);
};

struct CleanupRules {
  std::span<const CleanupRule> folders;      // in the order they are tested
  std::span<const std::string_view> dumps;   // lower-cased endings of memory-dump file paths
  // Places the package manager or installer keeps (a lower-cased folder path, or one below it):
  // their duplicates and old archives are never suggested. Null: none.
  bool (*managed)(std::string_view path) = nullptr;
};

// The platform's cleanup locations with their advice.
const CleanupRules& cleanupRules();

// Suggestions smaller than this are left out.
inline constexpr int64_t cleanupMinSize = 10 * 1024 * 1024;
// How many folders, duplicate groups or old files a suggestion names.
inline constexpr size_t cleanupMaxPaths = 25;

// The categories of the "old" suggestion, and the first age class it counts.
inline constexpr std::array<std::string_view, 3> cleanupOldCategories{"Disk images (ISO, VHD)", "Archives",
                                                                      "Backup files"};
inline constexpr size_t cleanupOldAge = 3;

// The suggestions for a result with the platform's rules, largest first.
std::vector<Suggestion> cleanupSuggestions(const Result& r);

// The same with a given rule table, so that each platform's table can be tested anywhere.
std::vector<Suggestion> cleanupSuggestions(const Result& r, const CleanupRules& rules);

}  // namespace fdsa
