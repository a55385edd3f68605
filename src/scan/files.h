#pragma once
// The files of a result, where they are kept: one compact record per file in the result's arenas,
// each folder's files side by side, largest first.
#include <algorithm>
#include <cstring>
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
  fileInRun = 16,    // its name lies in its folder's run of names (FileStack)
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

// Kept files gathered as a listing meets them, folders inside folders, each folder's placed when it
// ends: its records sorted, and its names side by side in the records' order, each ended by a NUL
// (no name holds one), in an arena of names alone, so that a search streams the names of folder
// after folder. A record's name points into that run, but for a pinned one: its name was handed out
// while its folder was open, and keeps the copy it was handed out as.
class FileStack {
 public:
  size_t size() const { return files_.size(); }
  File& operator[](size_t at) { return files_[at]; }
  // A record whose name is a place in the stack's buffer until it is placed.
  File& push(std::string_view name, int64_t size, int64_t alloc, int64_t modified, uint8_t flags) {
    const size_t len = std::min<size_t>(name.size(), std::numeric_limits<uint16_t>::max());
    starts_.push_back(names_.size());
    names_.append(name.substr(0, len));
    File& f = files_.emplace_back();
    f.nameLen = static_cast<uint16_t>(len);
    f.Size = size, f.Alloc = alloc, f.Modified = modified, f.flags = flags;
    return f;
  }
  // The name of record `at` copied into `a` for good, and kept by the record.
  std::string_view pin(Arena& a, size_t at) {
    File& f = files_[at];
    if (!f.name) f.name = a.copy({names_.data() + starts_[at], f.nameLen}).data();
    return f.Name();
  }
  // Places the records from `from` on (a folder's, the innermost open) in `a` and their names in
  // `names`, and drops them.
  std::span<File> place(Arena& a, Arena& names, size_t from) {
    const size_t n = files_.size() - from;
    if (n == 0) return {};
    const std::span<File> mine(files_.data() + from, n);
    const char* const base = names_.data();
    const size_t namesFrom = starts_[from];
    const size_t runBytes = names_.size() - namesFrom + n;
    for (size_t k = 0; k < n; ++k)
      if (!mine[k].name) mine[k].name = base + starts_[from + k];  // in the buffer while sorting
    sortFiles(mine);
    File* out = a.array<File>(n);
    char* run = static_cast<char*>(names.allocate(runBytes, 1));
    for (size_t k = 0; k < n; ++k) {
      File& f = mine[k];
      std::memcpy(run, f.name, f.nameLen);
      if (f.name >= base + namesFrom && f.name < base + names_.size()) f.name = run, f.flags |= fileInRun;
      run += f.nameLen;
      *run++ = '\0';
      out[k] = f;
    }
    files_.resize(from);
    starts_.resize(from);
    names_.resize(namesFrom);
    return {out, n};
  }

 private:
  std::vector<File> files_;
  std::vector<size_t> starts_;  // where each record's name starts in names_
  std::string names_;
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
