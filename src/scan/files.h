#pragma once
// The files of a result, where they are kept: one compact record per file in the result's arenas,
// each folder's files side by side, largest first.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "scan/stats.h"

namespace fdsa {

enum FileFlag : uint8_t {
  fileLink = 1,      // a symbolic link or other name surrogate: never followed, counted nowhere
  fileHardLink = 2,  // another name of a file whose size is counted in another place
  fileCloud = 4,     // online-only: its data is not on this disk
  fileSpecial = 8,   // neither a regular file, a folder nor a link: a fifo, socket or device
};

// 40 bytes; the name lies in the same arena.
struct File {
  const char* name = nullptr;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Modified = 0;  // Unix seconds
  uint16_t nameLen = 0;
  uint8_t category = 0;  // categoryName(category)
  uint8_t flags = 0;     // FileFlag bits
  uint32_t owner = 0;    // index into the result's FileOwners; 0 when owners are not counted

  std::string_view Name() const { return {name, nameLen}; }
  bool counted() const { return !(flags & (fileLink | fileHardLink)); }
};
static_assert(sizeof(File) == 40);

// A folder's files: larger first, equal sizes by name in byte order.
inline bool fileOrder(const File& a, const File& b) {
  if (a.Size != b.Size) return a.Size > b.Size;
  return a.Name() < b.Name();
}

inline void sortFiles(std::span<File> files) { std::sort(files.begin(), files.end(), fileOrder); }

// A file record with its name copied into `a`. No file system gives a name of 64 KiB; a longer one
// is cut there rather than wrapped.
inline File makeFile(Arena& a, std::string_view name, int64_t size, int64_t alloc, int64_t modified,
                     uint8_t flags) {
  File f;
  const size_t len = std::min<size_t>(name.size(), std::numeric_limits<uint16_t>::max());
  f.name = a.copy(name.substr(0, len)).data();
  f.nameLen = static_cast<uint16_t>(len);
  f.Size = size;
  f.Alloc = alloc;
  f.Modified = modified;
  f.flags = flags;
  return f;
}

// One folder's files gathered while it is listed, then placed in the arena at once: the list is
// reused from folder to folder, so keeping a file allocates nothing but its bytes in the arena.
class FolderFiles {
 public:
  void clear() { list_.clear(); }
  bool empty() const { return list_.empty(); }
  File& add(Arena& a, std::string_view name, int64_t size, int64_t alloc, int64_t modified, uint8_t flags) {
    return list_.emplace_back(makeFile(a, name, size, alloc, modified, flags));
  }
  // The gathered files sorted, in `a`; empty when there are none.
  std::span<File> place(Arena& a) {
    if (list_.empty()) return {};
    sortFiles(list_);
    File* out = a.array<File>(list_.size());
    std::copy(list_.begin(), list_.end(), out);
    return {out, list_.size()};
  }

 private:
  std::vector<File> list_;
};

// Owners of kept files as small numbers, shared by the tasks of a scan. Each task keeps its own
// cache, so the lock is taken once per owner and task, not per file.
class FileOwnerTable {
 public:
  FileOwnerTable() : sids_{std::string()} {}
  uint32_t index(std::string_view sid, StringMap<uint32_t>& cache) {
    if (auto it = cache.find(sid); it != cache.end()) return it->second;
    uint32_t id;
    {
      std::lock_guard lock(mu_);
      auto [it, fresh] = ids_.try_emplace(std::string(sid), static_cast<uint32_t>(sids_.size()));
      if (fresh) sids_.emplace_back(sid);
      id = it->second;
    }
    cache.emplace(std::string(sid), id);
    return id;
  }
  // The SIDs by index, the first empty; call when every task has ended.
  std::vector<std::string> take() { return std::move(sids_); }

 private:
  std::mutex mu_;
  StringMap<uint32_t> ids_;
  std::vector<std::string> sids_;
};

}  // namespace fdsa
