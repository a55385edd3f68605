#pragma once
// The fast scan: the result tree read from the volume's file table instead of folder listings.
#include <chrono>
#include <cstdint>

#include "base/error.h"
#include "base/arena.h"
#include "scan/sink.h"

namespace fdsa::ntfs {

inline constexpr const char* phaseText = "Reading the drive's file table";

// Where the time of one fast scan went, for benchmarks.
struct FastScanTimes {
  std::chrono::nanoseconds open{0};   // device, root record, volume and map
  std::chrono::nanoseconds read{0};   // reading and parsing the table
  std::chrono::nanoseconds build{0};  // extension parts folded, tree and counters built
  std::chrono::nanoseconds parsing{0};  // parser time, summed over the parser tasks
  int64_t records = 0;                // record slots parsed
  int64_t tableRecords = 0;           // entries of the record table
  int64_t nameBytes = 0;              // storage held by names while building
};

// Builds the tree below the sink's root from the file table of the volume holding it, and
// delivers its files to the sink. On error nothing has been delivered but the progress text.
// Cancellation while the table is read gives success with an empty tree whose root is marked
// "cancelled".
Status scanMFT(ScanSink& s, FastScanTimes* times = nullptr);

struct NtfsVolume;

// The fast scan from the opened volume on, with the scanned folder's record number; the volume is
// closed once the table is read. Tests hand in volumes held in memory.
Status scanVolume(ScanSink& s, NtfsVolume& vol, uint64_t rootRec, FastScanTimes* times = nullptr);

}  // namespace fdsa::ntfs
