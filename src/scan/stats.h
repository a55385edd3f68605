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
  uint8_t code = 0;  // categoryCode of its category
};

// What a scan counts of one extension while it runs; the result's ExtStat is made from it.
struct ExtCount {
  int64_t Files = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Largest = 0;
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
inline constexpr uint8_t categoryCodes = 17;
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

// An extension key (see extOf) of at most 12 bytes packed with its length (the top byte of hi).
struct PackedExtKey {
  uint64_t lo = 0, hi = 0;
  bool operator==(const PackedExtKey&) const = default;
};

// One task's statistics, merged into the scan's totals when the task ends.
struct Acc {
  AgeCounts age{};
  // Ages are shown by category only: counted by category code, not with each extension, which
  // keeps an extension's statistics small on trees with thousands of them.
  std::array<AgeCounts, categoryCodes> catAge{};
  StringMap<OwnerStat> owners;

  // Counts one file; answers the categoryCode of its extension.
  uint8_t addFile(std::string_view name, int64_t size, int64_t alloc, int64_t modified, int64_t now);
  void addOwner(std::string_view sid, int64_t size, int64_t alloc);
  // Adds `other` in; it is left empty.
  void merge(Acc&& other);

  // Every extension key met (see extOf; pagefile.sys and its kin whole), with its counts, in no
  // particular order: f(std::string_view key, const ExtCount& counts).
  template <class F>
  void forEachExt(F&& f) const {
    packed_.forEach([&](const PackedExtKey& k, const ExtCount& c) {
      char text[16];
      f(keyText(k, text), c);
    });
    for (const auto& [key, c] : other_) f(std::string_view(key), c);
  }
  size_t extCount() const { return packed_.size() + other_.size(); }
  // The counts of one key; null when no file had it.
  const ExtCount* findExt(std::string_view key) const;

 private:
  // The keys of at most 12 ASCII bytes, found without lowering a copy or hashing a string: packed
  // with their length into two words, in an open-addressed table kept at most half full, each key
  // on one cache line with its counts.
  class PackedTable {
   public:
    // The counts of `k`; `fresh` when it is new, and the caller then sets its code.
    ExtCount& at(const PackedExtKey& k, bool& fresh) {
      if ((used_ + 1) * 2 > slots_.size()) grow();
      for (size_t i = slotOf(k);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[i];
        if (!s.used) {
          s.key = k, s.used = true;
          ++used_;
          fresh = true;
          return s.count;
        }
        if (s.key == k) return fresh = false, s.count;
      }
    }
    template <class F>
    void forEach(F&& f) const {
      for (const Slot& s : slots_)
        if (s.used) f(s.key, s.count);
    }
    size_t size() const { return used_; }

   private:
    struct alignas(64) Slot {
      PackedExtKey key;
      ExtCount count;
      bool used = false;
    };
    size_t slotOf(const PackedExtKey& k) const {
      return ((k.lo * 0x9E3779B97F4A7C15ull) ^ (k.hi * 0xC2B2AE3D27D4EB4Full)) >> shift_;
    }
    void grow();

    std::vector<Slot> slots_;
    size_t used_ = 0;
    int shift_ = 64;  // 64 - log2(slots)
  };

  // The key's text, with its dot, written into `out`.
  static std::string_view keyText(const PackedExtKey& key, char (&out)[16]);
  // Keys the packed table cannot hold: non-ASCII or longer ones, and whole special names.
  ExtCount& otherOf(std::string_view key);

  PackedTable packed_;
  StringMap<ExtCount> other_;
  std::string scratch_;  // key of a name outside the packed table's reach, storage reused
};

// Orders (size, name) pairs: larger size first, equal sizes by name in byte order.
inline bool bySizeThen(int64_t sa, std::string_view na, int64_t sb, std::string_view nb) {
  if (sa != sb) return sa > sb;
  return na < nb;
}

}  // namespace fdsa
