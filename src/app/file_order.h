#pragma once
// Every kept file of a result numbered in tree order (folder identifier, then place in the
// folder), worked out once after the result is shown: the counted ones in one order, largest first
// (equal sizes in tree order, as the search lists them), so that any page of the largest files is
// a slice of it; and each name's NameQuery::pairBits (files' and folders'), so that the search passes
// over the names that cannot match without reading them; and where each folder's run of names
// lies, which the search streams. 8 bytes a file, 28 a folder.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <stop_token>
#include <utility>
#include <vector>

#include "app/folder_index.h"

namespace fdsa::app {

class FileOrder {
 public:
  // The order of the files kept under `idx`; null when stopped, or when the result holds more
  // files than 32 bits number.
  static std::unique_ptr<FileOrder> build(const FolderIndex& idx, std::stop_token stop = {});

  size_t size() const { return order_.size(); }
  // The file at place `k` of the order: its folder and its place among the folder's files.
  std::pair<uint32_t, uint32_t> at(size_t k) const;
  // The pair bits of folder `id`'s files, in their order.
  std::span<const uint32_t> pairsOf(size_t id) const {
    return {pairs_.data() + first_[id], first_[id + 1] - first_[id]};
  }
  // Folder `id`'s names side by side in its files' order, each ended by a NUL, where they lie so
  // (FileStack places them so); empty where they do not.
  std::string_view run(size_t id) const { return {runAt_[id], runs_[id]}; }
  // Folder `id`'s files.
  std::span<const File> files(size_t id) const { return {recsAt_[id], first_[id + 1] - first_[id]}; }
  // The pair bits of folder `id`'s own name.
  uint32_t folderPairs(size_t id) const { return folderPairs_[id]; }
  size_t bytes() const {
    return (order_.capacity() + first_.capacity() + pairs_.capacity() + folderPairs_.capacity() + runs_.capacity()) *
               sizeof(uint32_t) +
           (runAt_.capacity() + recsAt_.capacity()) * sizeof(void*);
  }

 private:
  std::vector<uint32_t> first_;  // per folder, the number of its first file; then the number of files
  std::vector<uint32_t> order_;  // numbers of the counted files, largest first
  std::vector<uint32_t> pairs_;  // by number
  std::vector<uint32_t> folderPairs_;  // by folder identifier
  std::vector<uint32_t> runs_;  // by folder identifier: the bytes of its run of names, 0 when none
  std::vector<const char*> runAt_;  // by folder identifier: where that run starts
  std::vector<const File*> recsAt_;  // by folder identifier: its files
};

// A result's FileOrder, set once by the task that works it out while queries already read the
// result: readers see null or the whole order, never a part.
class LateOrder {
 public:
  const FileOrder* get() const { return ready_.load(std::memory_order_acquire); }
  // Once only, before any reader can see it set.
  void set(std::unique_ptr<FileOrder> o) {
    owned_ = std::move(o);
    ready_.store(owned_.get(), std::memory_order_release);
  }
  size_t bytes() const {
    const FileOrder* o = get();
    return o ? o->bytes() : 0;
  }

 private:
  std::unique_ptr<FileOrder> owned_;
  std::atomic<const FileOrder*> ready_{nullptr};
};

}  // namespace fdsa::app
