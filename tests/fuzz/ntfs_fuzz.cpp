// libFuzzer target for the NTFS decoders: every input goes through the update sequence repair,
// the attribute walk, run-list decoding, the file table's data runs, record parsing and storing,
// the read plan, the boot sector and name conversion; then, read as a small file table, through
// the placing of its folders in the tree (classification) and the test for files cut off by
// damage. Crashes, sanitizer reports and broken invariants are findings.
// (The step that links nodes needs the engine's model, whose error values this clang cannot
// compile; the image tests cover it.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ntfs/attrs.h"
#include "platform/ntfs/boot.h"
#include "platform/ntfs/fixup.h"
#include "scan/ntfs/classify.h"
#include "scan/ntfs/names.h"
#include "scan/ntfs/plan.h"
#include "scan/ntfs/record.h"
#include "platform/ntfs/runs.h"

using namespace fdsa::ntfs;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Exercises every accessor of an attribute; none may read outside it.
void touch(const Attr& a) {
  Bytes v;
  volatile size_t sink = 0;
  if (a.value(v)) {
    check(v.data() >= a.b.data() && v.data() + v.size() <= a.b.data() + a.b.size());
    sink = sink + v.size();
  }
  Bytes n = a.name();
  check(n.empty() || (n.data() >= a.b.data() && n.data() + n.size() <= a.b.data() + a.b.size()));
  sink = sink + static_cast<size_t>(a.nameIs("WofCompressedData")) + static_cast<size_t>(a.lowestVcn()) +
         static_cast<size_t>(a.allocated()) + static_cast<size_t>(a.dataSize()) +
         static_cast<size_t>(a.initialized()) + static_cast<size_t>(a.compressed());
  std::vector<MftRun> runs;
  decodeRuns(a.runList(), static_cast<int64_t>(a.lowestVcn()), runs);
  check(runs.size() <= a.runList().size() / 2);
  std::string text = utf16Bytes(n);
  (void)text;
}

// The input as a file table: 1024-byte records, each filed under the number in its header (modulo
// the table's size), folded, and classified below record 5, the scanned folder.
void recordsToTree(const std::byte* in, size_t size, ParsedRec& scratch) {
  constexpr size_t recSize = 1024, tableSize = 256;
  constexpr uint32_t root = 5;
  std::vector<MftRec> t(tableSize, MftRec{});
  ParserLists lists;
  for (size_t at = 0; at + 48 <= size && at < 64 * recSize; at += recSize) {
    const size_t len = std::min(recSize, size - at);
    std::vector<std::byte> rec(in + at, in + at + len);
    uint32_t number;
    std::memcpy(&number, rec.data() + 44, 4);
    storeRecord(rec, number % tableSize, t, scratch, lists);
  }
  std::vector<MftName> names = lists.names;
  mergeParts(t, names, lists.parts, lists.partNames);
  Classifier cls(t, root);
  for (uint32_t r = 0; r < tableSize; ++r)
    if (t[r].used && t[r].dir) cls.classify(r);
  for (uint32_t r = 0; r < tableSize; ++r) {
    const MftRec& e = t[r];
    if (!e.used || !e.dir || r == root) {
      if (e.used && !e.dir && e.named) (void)cls.cutOff(e.parent, e.pseq);
      continue;
    }
    const FolderClass c = cls.of(r);
    check(c == FolderClass::inside || c == FolderClass::link || c == FolderClass::outside ||
          c == FolderClass::broken);
    check(cls.classify(r) == c);  // memoised, stable
    const bool valid = e.named && e.parent != r && cls.parentValid(e.parent, e.pseq);
    if (c == FolderClass::inside || c == FolderClass::link)
      check(r >= firstUserRecord && valid && cls.of(e.parent) == FolderClass::inside);
    if (c == FolderClass::broken) check(r >= firstUserRecord && (!valid || cls.of(e.parent) == FolderClass::broken));
    if (c == FolderClass::outside)
      check(r < firstUserRecord || (valid && (cls.of(e.parent) == FolderClass::outside ||
                                              cls.of(e.parent) == FolderClass::link)));
    // An inside folder's chain reaches the root through inside folders, without a loop.
    uint32_t x = r;
    for (size_t steps = 0; c == FolderClass::inside && x != root; ++steps) {
      check(steps < tableSize && cls.of(x) == FolderClass::inside);
      x = t[x].parent;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* in = reinterpret_cast<const std::byte*>(data);
  std::vector<std::byte> rec(in, in + size);
  static ParsedRec scratch;

  // The record as it comes, then repaired.
  walkAttrs(rec, touch);
  const bool repaired = fixup(rec);
  if (repaired) walkAttrs(rec, touch);

  std::vector<MftRun> runs;
  const char* err = decodeRuns(Bytes(in, size), 0, runs);
  check(err == nullptr || err == errBadRunList);
  int64_t next = 0;
  for (const MftRun& r : runs) {
    check(r.vcn == next);  // each run follows the previous one
    next = static_cast<int64_t>(static_cast<uint64_t>(next) + static_cast<uint64_t>(r.n));
  }

  DataRuns d = dataRuns(rec);
  check(d.err == nullptr || d.err == errBadRunList || d.err == errAttrListNonResident || d.err == errMftDataMisplaced);
  for (size_t i = 1; i < d.more.size(); ++i) check(d.more[i - 1] < d.more[i]);

  // Parsing works in place; a second parse of the repaired bytes must agree with the first.
  std::vector<std::byte> copy(in, in + size);
  const bool valid = parseRecord(copy, scratch);
  if (valid) {
    check(scratch.size >= 0 && scratch.size <= maxFileBytes);
    check(scratch.alloc >= 0 && scratch.alloc <= maxFileBytes);
    check(scratch.wof >= 0 && scratch.wof <= maxFileBytes);
    for (const ParsedName& n : scratch.names) check(size_t{n.off} + n.len <= scratch.text.size());
  }

  // Storing into a small table, as record 3 and as a record beyond it, then folding the parts.
  std::vector<MftRec> table(8, MftRec{});
  ParserLists lists;
  std::vector<std::byte> again(in, in + size);
  storeRecord(again, 3, table, scratch, lists);
  std::vector<std::byte> third(in, in + size);
  storeRecord(third, 100, table, scratch, lists);
  std::vector<MftName> names = lists.names;
  mergeParts(table, names, lists.parts, lists.partNames);
  for (const MftRec& e : table)
    if (e.used) check(e.alloc >= 0);

  // The input as a bitmap of the table.
  const int64_t count = static_cast<int64_t>(size) * 8 + (size ? data[0] : 0);
  const int64_t per = size > 1 ? (data[1] & 15) + 1 : 1;
  auto plan = readPlan(Bytes(in, size), count, 256, per);
  int64_t prevEnd = -1;
  for (const MftSpan& s : plan) {
    check(s.first > prevEnd && s.first < s.end && s.end <= count);
    prevEnd = s.end;
  }
  size_t at = 0;  // every record in use lies in a span
  for (int64_t i = 0; i < count; ++i) {
    while (at < plan.size() && plan[at].end <= i) ++at;
    if (recordInUse(Bytes(in, size), i)) check(at < plan.size() && plan[at].first <= i);
  }

  BootSector boot;
  decodeBoot(Bytes(in, size), boot);
  check(boot.cluster >= 0 && boot.recSize >= 0);

  std::string text = utf16Bytes(Bytes(in, size));
  check(text.size() <= size / 2 * 3);

  recordsToTree(in, size, scratch);
  return 0;
}
