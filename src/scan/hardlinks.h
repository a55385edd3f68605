#pragma once
// Hard-link accounting: a file with several names is counted once, in the folder whose lower-cased
// path sorts first (paths equal but for case by their bytes), and within one folder under the name
// that sorts first in byte order, whichever name a worker meets first. Later sightings that sort
// earlier record a transfer, applied once every worker has ended.
#include <array>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ntfs/le.h"
#include "scan/model.h"

namespace fdsa {

// Identity of a file: its volume and its file ID.
struct FileKey {
  uint64_t device = 0;
  uint64_t id = 0;
  auto operator<=>(const FileKey&) const = default;

  // Without a device the ID is an NTFS file reference: the sequence number in its top 16 bits,
  // which every name of the file shares anyway, does not tell files apart. With one (posix), the
  // whole inode number is the identity.
  static FileKey of(uint64_t device, uint64_t id) { return {device, device ? id : id & ntfs::low48}; }
};

// One name of a file: the folder that holds it and the name.
struct NamePlace {
  Node* folder = nullptr;
  std::string_view name;
};

// Of the names of one file, all known at once, the index of the one that counts (the rule above).
size_t countedName(std::span<const NamePlace> names);

class LinkSet {
 public:
  static constexpr int shardCount = 64;

  // True on the first sight of the file: the caller counts it in `node`. False: already counted.
  // `name` (kept as long as the result, or empty) finds the file's kept record when the count moves.
  // `depth`, when the caller knows it, is how many folders hold `node`; it spares a climb to the
  // root on every later sighting.
  static constexpr uint32_t depthUnknown = UINT32_MAX;
  bool add(FileKey key, Node* node, int64_t size, int64_t alloc, std::string_view name = {},
           uint32_t depth = depthUnknown);
  // Moves the recorded transfers into the nodes' own counters, and the flag of kept files that
  // says which name is counted. Call after the walk.
  void apply();

  static bool pathLess(const Node* a, const Node* b);
  static bool pathLess(const Node* a, size_t depthA, const Node* b, size_t depthB);
  static uint32_t depthOf(const Node* n);

 private:
  struct KeyHash {
    size_t operator()(const FileKey& k) const noexcept { return k.id * 0x9E3779B97F4A7C15ull ^ k.device; }
  };
  struct Owner {
    Node* node;
    std::string_view name;
    uint32_t depth;
  };
  struct Move {
    Owner from;
    Owner to;
    int64_t size;
    int64_t alloc;
  };
  struct alignas(64) Shard {  // one line each: neighbouring shards are locked by different tasks
    std::mutex mu;
    // Entries are never erased: they come from a pool that goes whole with the set, so that an
    // entry costs no call to the allocator and the set no walk of its entries to free them.
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::unordered_map<FileKey, Owner, KeyHash> owner{&pool};
    // A file's transfers, in the order they happened (the kept records' flags, set transfer by
    // transfer, depend on it); every name of a file meets the same shard.
    std::vector<Move> moves;
  };

  std::array<Shard, shardCount> shards_;
};

}  // namespace fdsa
