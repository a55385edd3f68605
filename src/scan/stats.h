#pragma once
// Statistics over the counted files: by extension, category, age and owner.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/saturate.h"

namespace fdsa {

struct AgeBucket {
  std::string Label;
  int64_t Files = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
};

inline constexpr int ageClassCount = 5;

// Counters of one age class, without the label, for the per-file hot path.
struct AgeCount {
  int64_t files = 0, size = 0, alloc = 0;
  void add(int64_t s, int64_t a) { ++files, satInc(size, s), satInc(alloc, a); }
  void add(const AgeCount& o) { files += o.files, satInc(size, o.size), satInc(alloc, o.alloc); }
};
using AgeCounts = std::array<AgeCount, ageClassCount>;

struct ExtStat {
  std::string Ext;
  std::string Category;
  int64_t Files = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Largest = 0;
  AgeCounts age{};
  uint8_t code = 0;  // categoryCode of its category
};

struct CatStat {
  std::string Category;
  int64_t Files = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Largest = 0;
  int64_t AverageSize() const { return Files == 0 ? 0 : Size / Files; }
};

struct CatAge {
  std::string Category;
  std::array<AgeBucket, ageClassCount> Age;
};

struct OwnerStat {
  std::string Owner;
  std::string SID;
  int64_t Files = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
};

struct AgeClass {
  int64_t maxDays;  // exclusive; -1 for the last class, which takes every age
  const char* label;
};
extern const std::array<AgeClass, ageClassCount> ageClasses;

// The category of a lower-case extension key (".jpg") or special file name ("pagefile.sys");
// empty when the key is not in the table.
std::string_view extCategory(std::string_view key);

// Categories as small numbers, for kept files: 0 is "Other", 1 "No extension", then the table's.
uint8_t categoryCode(std::string_view category);
std::string_view categoryName(uint8_t code);
inline constexpr uint8_t categoryCodes = 15;
// The category code of a file name, for files that the statistics do not count (links, further
// hard links).
uint8_t categoryCodeOf(std::string_view name);

// Every key of the category table with its category, for tests and reports.
const std::vector<std::pair<std::string_view, std::string_view>>& extCategoryTable();

// The extension key of a file name: lower-case, with its dot; empty when there is none.
std::string extOf(std::string_view name);

// Index of the age class for a file modified at `modified`, seen at `now` (Unix seconds).
int ageClassOf(int64_t modified, int64_t now);

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// One task's statistics, merged into the scan's totals when the task ends.
struct Acc {
  StringMap<ExtStat> ext;
  AgeCounts age{};
  StringMap<OwnerStat> owners;

  // Counts one file; answers the categoryCode of its extension.
  uint8_t addFile(std::string_view name, int64_t size, int64_t alloc, int64_t modified, int64_t now);
  void addOwner(std::string_view sid, int64_t size, int64_t alloc);
  void merge(const Acc& other);

 private:
  std::string scratch_;      // extension key of the file being counted, storage reused
  ExtStat* last_ = nullptr;  // files of one folder tend to share their extension
};

// Orders (size, name) pairs: larger size first, equal sizes by name in byte order.
inline bool bySizeThen(int64_t sa, std::string_view na, int64_t sb, std::string_view nb) {
  if (sa != sb) return sa > sb;
  return na < nb;
}

}  // namespace fdsa
