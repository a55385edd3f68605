// Writes seed inputs for the NTFS fuzz target: well-formed records of many shapes, made with the
// tests' record builder. Usage: seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "ntfs_builder.h"

using namespace fdsa::ntfs;
using namespace fdsa::ntfs::test;

int main(int argc, char** argv) {
  // Exactly one argument, the output directory, is required; otherwise the program exits with 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: seeds DIR\n");
    return 2;
  }
  int n = 0;
  // Each buffer goes to DIR/builder-N, with N counting from 0 in call order, so the seed file
  // names follow the order of the save calls below.
  auto save = [&](const Buf& b) {
    std::ofstream out(std::string(argv[1]) + "/builder-" + std::to_string(n++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  save(rootFolder().disk());
  save(folder(30, 5, u"Docs", 5).disk());
  save(file(40, 30, u"a.txt", 13, 132223104000000000).disk());
  // A second name attribute is added to the same record, under parent 31. The first name holds a
  // character outside the Basic Multilingual Plane, which takes a surrogate pair in UTF-16.
  save(file(41, 30, u"\U0001F600 \u0416.txt", 300).add(fileName(31, 2, u"hard-link.txt", 0)).disk());
  save(Record(42)
           .add(stdInfo(0, 0x820))
           .add(fileName(30, 1, u"packed.bin"))
           .add(nonResidentAttr(0x80, {encodeRuns({{0, 100, 16}}), 65536, 65536, -1, 8192, 0x0001}))
           .disk());
  save(Record(43)
           .add(stdInfo(0, 0x420))
           .add(fileName(30, 1, u"wof.dll"))
           .add(nonResidentAttr(0x80, {encodeRuns({{0, -1, 25}}), 102400, 100000, -1, 0, 0x8000}))
           .add(nonResidentAttr(0x80, {encodeRuns({{0, 9, 10}}), 40960, 39000, -1, {}, 0, 0, u"WofCompressedData"}))
           .add(reparse(0x80000017))
           .disk());
  save(Record(44).dir().add(stdInfo(0, 0x410)).add(fileName(5, 5, u"junction")).add(reparse(0xA0000003)).disk());
  // base(43) ties record 45 to record 43, the wof.dll record above.
  save(Record(45).base(43).add(fileName(7, 1, u"ext-name")).add(residentData(20)).disk());
  Buf list;
  for (uint64_t r : {uint64_t{0}, uint64_t{17}, uint64_t{30}}) {
    Buf e = attrListEntry(0x80, r);
    list.insert(list.end(), e.begin(), e.end());
  }
  // Record 0 combines an attribute built from three attrListEntry items, for records 0, 17 and 30,
  // a non-resident attribute with three runs, and a resident attribute of sixteen 0xFF bytes.
  save(Record(0)
           .add(stdInfo(0, 6))
           .add(fileName(5, 5, u"$MFT", 3))
           .add(residentAttr(0x20, list))
           .add(nonResidentAttr(0x80, {encodeRuns({{0, 16, 100}, {100, 5000, 20}, {120, -1, 4}}), 507904, 507904}))
           .add(residentAttr(0xB0, Buf(16, std::byte{0xFF})))
           .disk());
  save(Record(46, 4096).add(fileName(5, 5, u"big record")).add(residentData(3000)).disk());
  // A bare run list rather than a record, for the step of the fuzz target that reads the whole
  // input as a run list.
  save(encodeRuns({{0, 0x5634, 24}, {24, 0x5624, 8}, {32, -1, 4}, {36, 0x7FFFFFFF, 1}}));

  // Small file tables for the placing of folders: a tree, and the same with a folder's
  // base-record field damaged, a cycle and a parent of the wrong sequence number.
  auto table = [&](std::initializer_list<Record> recs) {
    Buf all;
    for (const Record& r : recs) {
      Buf b = r.disk();
      all.insert(all.end(), b.begin(), b.end());
    }
    save(all);
  };
  table({rootFolder(), folder(30, 5, u"Docs", 5), folder(31, 30, u"Deep"), file(40, 31, u"a.txt", 13),
         Record(44).dir().add(stdInfo(0, 0x410)).add(fileName(30, 1, u"junction")).add(reparse(0xA0000003))});
  // The second table changes the first one: Docs gets base(3), folders 50 and 51 name each other
  // as parent to make a cycle, and folder 52 refers to root 5 with 4 instead of the 5 used for
  // Docs.
  table({rootFolder(), folder(30, 5, u"Docs", 5).base(3), folder(31, 30, u"Deep"), file(40, 31, u"a.txt", 13),
         folder(50, 51, u"x"), folder(51, 50, u"y"), folder(52, 5, u"z", 4)});
  return 0;
}
