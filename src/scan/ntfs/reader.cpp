/*
 * Reads the planned record ranges of the file table and parses them on several tasks. A fixed pool
 * of aligned buffers moves between two bounded queues. The reading loop takes a free buffer, fills
 * it from the table's runs and queues a job. Each parser takes jobs, stores every whole record
 * into the shared table and hands the buffer back. A parser writes table entries only for records
 * in its own jobs and keeps its own lists, which are joined in parser order at the end. The job
 * queue is closed on every path, so the parser tasks finish before they are joined.
 */
#include "scan/ntfs/reader.h"

#include <algorithm>
#include <thread>

#include "platform/process.h"
#include "scan/failure.h"
#include "scan/ntfs/buffer.h"
#include "scan/ntfs/queue.h"

namespace fdsa::ntfs {

namespace {

constexpr size_t prefetchAhead = 2;

struct Job {
  std::byte* buf;
  size_t len;
  int64_t first;
};

struct Parser {
  ParsedRec scratch;
  ParserLists lists;
  int64_t records = 0;
  std::chrono::nanoseconds busy{0};
};

void publish(const ReadHooks& hooks, ParserLists& l) {
  if (hooks.files) hooks.files->fetch_add(l.files, std::memory_order_relaxed);
  if (hooks.dirs) hooks.dirs->fetch_add(l.dirs, std::memory_order_relaxed);
  if (hooks.bytes) satInc(*hooks.bytes, l.bytes);
  l.files = l.dirs = l.bytes = 0;
}

}  // namespace

Expected<MftRead> readMFT(NtfsVolume& v, std::span<const MftRun> runs, std::span<const MftSpan> plan,
                          std::span<MftRec> table, const ReadHooks& hooks) {
  const auto recSize = static_cast<size_t>(v.recSize);
  // With 1024-byte records a 4 MiB chunk holds 4096 records.
  const int64_t perChunk = static_cast<int64_t>(chunkBytes / recSize);

  std::vector<AlignedBuffer> buffers;
  BoundedQueue<std::byte*> free(chunkCount);
  BoundedQueue<Job> jobs(chunkCount);
  for (size_t i = 0; i < chunkCount; ++i) {
    buffers.emplace_back(chunkBytes);
    // The free queue's capacity equals the buffer count, so these pushes never wait.
    free.push(buffers.back().data());
  }

  // Without an explicit count, there is one parser per logical processor, kept between 2 and 16.
  const int n = hooks.parsers > 0 ? hooks.parsers : std::clamp(platform::logicalProcessors(), 2, 16);
  std::vector<std::unique_ptr<Parser>> parsers;
  for (int i = 0; i < n; ++i) parsers.push_back(std::make_unique<Parser>());

  Status status;  // the first read error
  auto parse = [&](const Job& job, Parser& p) {
    const auto start = std::chrono::steady_clock::now();
    // Only whole records are parsed; a chunk's length is always a whole number of records, so none
    // is cut.
    for (size_t i = 0; (i + 1) * recSize <= job.len; ++i) {
      // The chunk is far larger than the cache: ask for a record ahead while this one is
      // parsed (its header and attributes, and the end of its first sector).
      if ((i + prefetchAhead + 1) * recSize <= job.len) {
        const std::byte* next = job.buf + (i + prefetchAhead) * recSize;
        // Eight 64-byte lines cover the first 512 bytes of the record two slots ahead.
        for (size_t line = 0; line < 512; line += 64) __builtin_prefetch(next + line);
      }
      storeRecord({job.buf + i * recSize, recSize}, static_cast<uint64_t>(job.first) + i, table, p.scratch,
                  p.lists);
      ++p.records;
    }
    // Counters are published once per chunk and reset, so each record costs no atomic update.
    publish(hooks, p.lists);
    p.busy += std::chrono::steady_clock::now() - start;
    // The buffer goes back only after parsing, so the reader cannot overwrite records still being
    // parsed.
    free.push(job.buf);
  };
  TaskFailure failure;  // what a parser or the reading loop threw
  {
    std::vector<std::jthread> tasks;
    // Whatever happens below, the parsers see the queue close and end before `tasks` joins them.
    struct Closer {
      BoundedQueue<Job>& q;
      ~Closer() { q.close(); }
    } closer{jobs};
    failure.guard([&] {
      tasks.reserve(parsers.size());
      for (auto& p : parsers) tasks.emplace_back([&, p = p.get()] {
        while (auto job = jobs.pop()) {
          if (failure.failed()) {  // drain: the reader waits for its buffers
            free.push(job->buf);
            continue;
          }
          // If parse throws, the guard records the failure and the buffer is returned here, since
          // parse never reached its own push.
          if (!failure.guard([&] { parse(*job, *p); })) free.push(job->buf);
        }
      });
    });
    failure.guard([&] {
      for (const MftSpan& span : plan) {
        // The `status` test stops the inner loop after the first failed read.
        for (int64_t c = span.first; c < span.end && status; c += perChunk) {
          if (hooks.stop.stop_requested() || failure.failed()) break;
          // The free queue is never closed, so pop always yields a buffer.
          std::byte* buf = *free.pop();
          const int64_t k = std::min(span.end - c, perChunk);
          const size_t len = static_cast<size_t>(k) * recSize;
          // Byte offset of record c: record 4096 with 1024-byte records starts at 4,194,304.
          if (Status st = readStream(v, runs, c * v.recSize, {buf, len}); !st) {
            free.push(buf);
            status = st;
            break;
          }
          // May wait while the job queue is full; the buffer now belongs to the parsers until one
          // returns it.
          jobs.push({buf, len, c});
        }
        if (!status || hooks.stop.stop_requested() || failure.failed()) break;
      }
    });
  }  // the parsers have drained the queue and ended
  // A thrown exception outranks a read error and is turned into an error value.
  if (failure.failed()) {
    try {
      failure.rethrow();
    } catch (...) {
      return std::unexpected(errorOf(std::current_exception()));
    }
  }
  if (!status) return std::unexpected(status.error());

  MftRead out;
  for (auto& p : parsers) {
    ParserLists& l = p->lists;
    out.names.insert(out.names.end(), l.names.begin(), l.names.end());
    // Part name indices are local to each parser's partNames; adding the count already joined
    // rebases them. A part whose firstName is 3 in the second parser, after 10 names from the
    // first, becomes 13.
    const auto base = static_cast<uint32_t>(out.partNames.size());
    for (MftPart part : l.parts) {
      part.firstName += base;
      out.parts.push_back(part);
    }
    out.partNames.insert(out.partNames.end(), l.partNames.begin(), l.partNames.end());
    // Moving the store keeps its blocks where they are, so the name pointers in the table and
    // lists stay valid.
    out.stores.push_back(std::move(l.store));
    out.records += p->records;
    out.parsing += p->busy;
  }
  return out;
}

}  // namespace fdsa::ntfs
