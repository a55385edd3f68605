#include "scan/ntfs/build.h"

#include <algorithm>

#include "base/format.h"
#include "base/ticks.h"
#include "platform/files.h"
#include "scan/ntfs/classify.h"
#include "scan/ntfs/cloud.h"
#include "scan/ntfs/links.h"
#include "scan/ntfs/placements.h"

namespace fdsa::ntfs {

namespace {

constexpr char lostText[] = " records of the file table could not be placed in the tree (";

std::string pathOf(Node* folder, std::string_view name) {
  std::string p = folder->Path();
  platform::appendPath(p, name);
  return p;
}

}  // namespace

void buildFromMFT(ScanSink& s, std::span<const MftRec> table, std::vector<MftName>& names, uint32_t root,
                  Arena& arena) {
  const size_t count = table.size();
  Classifier cls(table, root);
  std::vector<Node*> nodeOf(count, nullptr);
  if (root < count) nodeOf[root] = s.root();
  ScanSink::Part part(s, &arena);
  int64_t lostRecords = 0, lostBytes = 0;  // records that a damaged chain of folders cut off

  // Folders: a node for every folder inside and every link folder directly inside, in record order,
  // each placed in its parent once all are made (a parent's record may come after its folders').
  std::vector<uint32_t> created;
  for (size_t i = 0; i < count; ++i) {
    const auto r = static_cast<uint32_t>(i);
    const MftRec& e = table[r];
    if (r == root || !e.used || !e.dir) continue;
    const FolderClass c = cls.classify(r);
    if (c == FolderClass::broken) ++lostRecords;
    if (c != FolderClass::inside && c != FolderClass::link) continue;
    nodeOf[r] = part.folder(nullptr, e.nameText(), c == FolderClass::link ? FolderState::Link : FolderState::Read);
    created.push_back(r);
  }
  for (uint32_t r : created) part.attach(nodeOf[table[r].parent], nodeOf[r]);

  // Files: each record with every name it has inside the tree.
  std::stable_sort(names.begin(), names.end(), [](const MftName& a, const MftName& b) { return a.rec < b.rec; });
  const PlacementFinder finder(table, cls, nodeOf, names);
  std::vector<Placement> places;
  for (size_t i = firstUserRecord; i < count; ++i) {
    const auto r = static_cast<uint32_t>(i);
    const MftRec& e = table[r];
    if (!e.used || e.dir || !e.named) continue;
    finder.collect(r, places);
    if (places.empty()) {  // not below the scanned folder, or nobody can tell
      if (finder.lost(r)) {
        ++lostRecords;
        satInc(lostBytes, e.size);
      }
      continue;
    }
    EntryFacts f;
    f.size = e.size;
    f.alloc = e.alloc;
    f.modified = unixSeconds(e.mtime);
    f.kind = isNameSurrogate(e) ? EntryKind::Link : EntryKind::File;
    f.cloud = isCloudOnly(e);
    f.id = (uint64_t{e.seq} << 48) + r;
    part.entry(places, f, [](const Placement& p) { return pathOf(p.folder, p.name); });
  }
  part.foldersRead(static_cast<int64_t>(created.size()) + 1);
  part.done();
  if (lostRecords > 0) {
    // Never dropped without a word: the root carries an error saying how much is missing.
    s.error(std::string(s.root()->Name), fmtInt(lostRecords) + lostText + fmtSize(lostBytes) + ")");
  }
}

}  // namespace fdsa::ntfs
