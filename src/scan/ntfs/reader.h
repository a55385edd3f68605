#pragma once
// Reading the whole file table: one reader fills 4 MiB chunks in plan order while parser tasks
// turn their records into table entries.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "platform/process.h"
#include "base/error.h"
#include "scan/ntfs/plan.h"
#include "scan/ntfs/record.h"
#include "platform/ntfs/runs.h"
#include "scan/ntfs/volume.h"

namespace fdsa::ntfs {

inline constexpr size_t chunkBytes = 4 << 20;
inline constexpr size_t chunkCount = 6;

// The record table, one zeroed entry per record number, taken from the system in one piece so
// that entries never written cost no memory. A large table starts on a huge-page boundary and
// asks for huge pages, as the parsers fill it front to back.
class MftTable {
 public:
  // None when the memory cannot be had.
  static std::optional<MftTable> make(size_t count) {
    MftTable t;
    if (count == 0) return t;
    if (count > SIZE_MAX / sizeof(MftRec) - platform::hugePageBytes) return std::nullopt;
    const size_t bytes = count * sizeof(MftRec);
    const size_t slack = bytes >= platform::hugePageBytes ? platform::hugePageBytes : 0;
    t.block_.reset(static_cast<std::byte*>(std::calloc(bytes + slack, 1)));
    if (!t.block_) return std::nullopt;
    std::byte* start = t.block_.get();
    if (slack) {
      const auto at = reinterpret_cast<uintptr_t>(start);
      start += (platform::hugePageBytes - at % platform::hugePageBytes) % platform::hugePageBytes;
      platform::preferHugePages(start, bytes);
    }
    t.p_ = reinterpret_cast<MftRec*>(start);  // calloc's zeroes are valid all-zero entries
    t.n_ = count;
    return t;
  }
  std::span<MftRec> recs() const { return {p_, n_}; }
  size_t size() const { return n_; }

 private:
  struct Free {
    void operator()(std::byte* p) const { std::free(p); }
  };
  std::unique_ptr<std::byte, Free> block_;
  MftRec* p_ = nullptr;
  size_t n_ = 0;
};

// What the reader needs of the scan: its cancellation and its progress counters.
struct ReadHooks {
  std::stop_token stop;
  std::atomic<int64_t>* files = nullptr;
  std::atomic<int64_t>* dirs = nullptr;
  std::atomic<int64_t>* bytes = nullptr;
  int parsers = 0;  // 0: one per processor, 2 to 16
};

// The lists the parsers gathered besides the table, joined in parser order.
struct MftRead {
  std::vector<MftName> names;      // further names of base records
  std::vector<MftPart> parts;      // extension records
  std::vector<MftName> partNames;  // the names of the parts
  std::vector<NameStore> stores;   // hold the text of every name above and in the table
  int64_t records = 0;             // record slots read and parsed
  std::chrono::nanoseconds parsing{0};  // time the parsers spent on jobs, summed over parsers
};

Expected<MftRead> readMFT(NtfsVolume& v, std::span<const MftRun> runs, std::span<const MftSpan> plan,
                          std::span<MftRec> table, const ReadHooks& hooks);

}  // namespace fdsa::ntfs
