#pragma once
// Records of the duplicate search. The scan gathers candidates; the search itself groups them.
#include <cstdint>
#include <string>
#include <vector>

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
  int64_t Wasted() const { return Size * (static_cast<int64_t>(Files.size()) - 1); }
};

struct DupResult {
  std::vector<DupGroup> Groups;
  int64_t Wasted = 0;
  int64_t Files = 0;
  int64_t Checked = 0;
  int64_t Skipped = 0;
};

}  // namespace fdsa
