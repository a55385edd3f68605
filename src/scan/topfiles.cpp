/*
 * Holds the n largest files in a lock-guarded min-heap whose smallest size, once full, is
 * published as the atomic floor; sorted copies under the lock and sorts outside it.
 */
#include "scan/topfiles.h"

#include <algorithm>

namespace fdsa {
namespace {
// std heap functions keep the largest on top; this order makes the smallest size the top.
bool largerSize(const FileInfo& a, const FileInfo& b) { return a.Size > b.Size; }
}  // namespace

void TopFiles::add(std::string path, int64_t size, int64_t alloc, int64_t modified) {
  std::lock_guard lock(mu_);
  if (heap_.size() < n_) {
    heap_.push_back({std::move(path), size, alloc, modified});
    std::push_heap(heap_.begin(), heap_.end(), largerSize);
  } else if (heap_.front().Size < size) {
    std::pop_heap(heap_.begin(), heap_.end(), largerSize);
    heap_.back() = {std::move(path), size, alloc, modified};
    std::push_heap(heap_.begin(), heap_.end(), largerSize);
  } else {
    return;
  }
  // The floor stays 0 until the heap is full. E.g. n=3 after 5, 9, 7 gives floor 5; adding 8
  // evicts 5 and raises it to 7.
  if (heap_.size() == n_) floor_.store(heap_.front().Size, std::memory_order_relaxed);
}

std::vector<FileInfo> TopFiles::sorted() const {
  std::vector<FileInfo> out;
  {
    std::lock_guard lock(mu_);
    out = heap_;
  }
  std::sort(out.begin(), out.end(), [](const FileInfo& a, const FileInfo& b) {
    return bySizeThen(a.Size, a.Path, b.Size, b.Path);
  });
  return out;
}

}  // namespace fdsa
