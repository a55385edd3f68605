#pragma once
// Progress records handed to the caller's callback while a scan runs.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fdsa {

struct LiveFolder {
  std::string Name;  // empty for the files lying directly in the root
  int64_t Size = 0;
  int64_t Files = 0;
};

struct Progress {
  int64_t Files = 0;
  int64_t Dirs = 0;
  int64_t Bytes = 0;
  int64_t Errors = 0;
  std::string Current;
  std::chrono::nanoseconds Elapsed{0};
  std::string Phase;  // empty while the tree is built, "duplicates" during the duplicate search
  int64_t HashDone = 0;
  int64_t HashTotal = 0;
  std::vector<LiveFolder> Live;
};

}  // namespace fdsa
