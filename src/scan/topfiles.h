#pragma once
// The largest files of a scan: a bounded min-heap behind an atomic floor, so that nearly every file
// is turned away without taking the lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scan/model.h"

namespace fdsa {

class TopFiles {
 public:
  explicit TopFiles(int capacity) : n_(capacity > 0 ? capacity : 0) {}

  bool candidate(int64_t size) const { return n_ > 0 && size > floor_.load(std::memory_order_relaxed); }
  void add(std::string path, int64_t size, int64_t alloc, int64_t modified);
  std::vector<FileInfo> sorted() const;

 private:
  size_t n_;
  std::atomic<int64_t> floor_{0};
  mutable std::mutex mu_;
  std::vector<FileInfo> heap_;
};

}  // namespace fdsa
