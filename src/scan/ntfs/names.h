#pragma once
// Names of the file table: UTF-16LE on disk, UTF-8 text in the engine, kept in large blocks so
// that storing a name costs no allocation of its own.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

// Appends the UTF-8 form of UTF-16LE units to `out`: decoding stops at the first zero unit, an
// unpaired surrogate becomes U+FFFD, and an odd last byte is ignored.
void appendUtf16(std::string& out, Bytes utf16);

inline std::string utf16Bytes(Bytes utf16) {
  std::string out;
  appendUtf16(out, utf16);
  return out;
}

// Append-only storage of texts; a stored text stays put until the store goes.
class NameStore {
 public:
  static constexpr size_t blockSize = 1 << 20;

  std::string_view add(std::string_view s) {
    if (s.empty()) return {};
    if (blocks_.empty() || s.size() > blockSize - used_) {
      const size_t n = std::max(blockSize, s.size());
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
      used_ = 0;
      total_ += n;
    }
    char* p = blocks_.back().get() + used_;
    std::copy(s.begin(), s.end(), p);
    used_ += s.size();
    return {p, s.size()};
  }
  size_t bytes() const { return total_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;
  size_t total_ = 0;
};

}  // namespace fdsa::ntfs
