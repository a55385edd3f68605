#pragma once
// Records of the duplicate search. The scan gathers candidates; the search itself groups them.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/saturate.h"

namespace fdsa {

struct dupCand {
  std::string path;
  int64_t size = 0;
  uint64_t fileID = 0;
  uint64_t device = 0;
};

struct DupGroup {
  int64_t Size = 0;
  std::vector<std::string> Files;
  int64_t Wasted() const { return satMul(Size, static_cast<int64_t>(Files.size()) - 1); }
};

struct DupResult {
  std::vector<DupGroup> Groups;
  int64_t Wasted = 0;
  int64_t Files = 0;
  int64_t Checked = 0;
  int64_t Skipped = 0;
};

// Groups the candidates whose contents are identical: by size, then by a digest of the first and
// last 64 KiB, then by a digest of the whole file. With `dedupe`, the names of one hard-linked
// file count as one file. `report(done, total)` may run on several threads at once; an empty
// function reports nothing.
DupResult findDuplicates(std::stop_token ctx, std::vector<dupCand> candidates, bool dedupe,
                         const std::function<void(int64_t, int64_t)>& report = {});

// One candidate per file among candidates of one size: names with the same file ID (and device)
// are one file, listed once, in the place of its first name, under its smallest lower-cased name.
std::vector<dupCand> uniqueByID(std::vector<dupCand> candidates);

// What one hashing task reuses from file to file: a SHA-256 context and a 1 MiB read buffer.
class HashScratch {
 public:
  HashScratch();
  ~HashScratch();
  HashScratch(const HashScratch&) = delete;
  HashScratch& operator=(const HashScratch&) = delete;
  struct Impl;
  std::unique_ptr<Impl> impl;
};

struct FileDigest {
  std::array<uint8_t, 32> sum{};
  int64_t bytes = 0;  // bytes digested
};

// The partial digest (first and last 64 KiB, or all of a file up to 128 KiB) or, with `full`, the
// digest of the whole file, whose pieces are added to `done` as they are read. Fails when the file
// cannot be opened or read, when its size is no longer `size`, and when cancelled.
Expected<FileDigest> hashFile(std::stop_token ctx, const std::string& path, int64_t size, bool full,
                              std::atomic<int64_t>& done, HashScratch& scratch);

}  // namespace fdsa
