#include "scan/ntfs/build.h"

#include <algorithm>

#include "base/format.h"
#include "platform/files.h"
#include "scan/ntfs/classify.h"
#include "scan/ntfs/cloud.h"
#include "scan/ntfs/links.h"
#include "scan/ntfs/placements.h"

namespace fdsa::ntfs {

namespace {

constexpr int64_t unixEpochIn1601Seconds = 11644473600;
constexpr char lostText[] = " records of the file table could not be placed in the tree (";

int64_t unixSeconds(int64_t ntfsTime) { return ntfsTime > 0 ? ntfsTime / 10000000 - unixEpochIn1601Seconds : 0; }

std::string pathOf(Node* folder, std::string_view name) {
  std::string p = folder->Path();
  platform::appendPath(p, name);
  return p;
}

// Counters gathered during the build and published once at its end.
struct Counts {
  int64_t links = 0, cloudFiles = 0, cloudSize = 0, hlFiles = 0, hlSize = 0;
  int64_t lostRecords = 0, lostBytes = 0;  // records that a damaged chain of folders cut off
};

}  // namespace

void buildFromMFT(Scanner& s, std::span<const MftRec> table, std::vector<MftName>& names, uint32_t root,
                  Arena& arena) {
  const size_t count = table.size();
  Classifier cls(table, root);
  std::vector<Node*> nodeOf(count, nullptr);
  if (root < count) nodeOf[root] = s.root;
  Counts n;

  // Folders: a node for every folder inside and every link folder directly inside, in record order.
  std::vector<uint32_t> created;
  for (size_t i = 0; i < count; ++i) {
    const auto r = static_cast<uint32_t>(i);
    const MftRec& e = table[r];
    if (r == root || !e.used || !e.dir) continue;
    const FolderClass c = cls.classify(r);
    if (c == FolderClass::broken) ++n.lostRecords;
    if (c != FolderClass::inside && c != FolderClass::link) continue;
    Node* node = arena.make<Node>();
    node->Name = arena.copy(e.nameText());
    if (c == FolderClass::link) {
      node->Skipped = "link";
      ++n.links;
    }
    nodeOf[r] = node;
    created.push_back(r);
  }
  {
    std::vector<uint32_t> kids(count, 0);
    for (uint32_t r : created) ++kids[table[r].parent];
    for (uint32_t r : created) {
      const uint32_t p = table[r].parent;
      Node* parent = nodeOf[p];
      if (parent->Children.empty()) {
        parent->Children = {arena.array<Node*>(kids[p]), kids[p]};
        kids[p] = 0;
      }
      parent->Children[kids[p]++] = nodeOf[r];
      nodeOf[r]->Parent = parent;
    }
  }

  // Files.
  std::stable_sort(names.begin(), names.end(), [](const MftName& a, const MftName& b) { return a.rec < b.rec; });
  const PlacementFinder finder(table, cls, nodeOf, names);
  PathCache paths;
  std::vector<Placement> places;
  std::vector<dupCand> cands;
  Acc acc;
  for (size_t i = firstUserRecord; i < count; ++i) {
    const auto r = static_cast<uint32_t>(i);
    const MftRec& e = table[r];
    if (!e.used || e.dir || !e.named) continue;
    finder.collect(r, places);
    if (places.empty()) {  // not below the scanned folder, or nobody can tell
      if (finder.lost(r)) {
        ++n.lostRecords;
        satInc(n.lostBytes, e.size);
      }
      continue;
    }
    const auto k = static_cast<int64_t>(places.size());
    if (isNameSurrogate(e)) {
      n.links += k;
      continue;
    }
    const bool cloud = isCloudOnly(e);
    if (s.opts.Duplicates && e.size >= s.opts.DupMinSize && !cloud) {
      const uint64_t id = (uint64_t{e.seq} << 48) + r;
      for (const Placement& p : places) cands.push_back({pathOf(p.folder, p.name), e.size, id, 0});
    }
    const Placement own = places[k > 1 ? owningPlacement(places, paths) : 0];
    if (k > 1) {
      n.hlFiles += k - 1;
      n.hlSize = satAdd(n.hlSize, satMul(e.size, k - 1));
    }
    const int64_t modified = unixSeconds(e.mtime);
    Node* f = own.folder;
    f->OwnFiles += 1;
    f->OwnSize = satAdd(f->OwnSize, e.size);
    f->OwnAlloc = satAdd(f->OwnAlloc, e.alloc);
    f->Newest = std::max(f->Newest, modified);
    if (cloud) {
      ++n.cloudFiles;
      n.cloudSize = satAdd(n.cloudSize, e.size);
    }
    acc.addFile(own.name, e.size, e.alloc, modified, s.now);
    if (s.top.candidate(e.size)) s.top.add(pathOf(f, own.name), e.size, e.alloc, modified);
  }

  if (!cands.empty()) {
    std::lock_guard lock(s.errMu);
    std::move(cands.begin(), cands.end(), std::back_inserter(s.cands));
  }
  s.links.fetch_add(n.links);
  s.cloudFiles.fetch_add(n.cloudFiles);
  satInc(s.cloudSize, n.cloudSize);
  s.hlFiles.fetch_add(n.hlFiles);
  satInc(s.hlSize, n.hlSize);
  s.mergeAcc(acc);
  if (n.lostRecords > 0) {
    // Never dropped without a word: the root carries an error saying how much is missing.
    s.errCount.fetch_add(1);
    std::lock_guard lock(s.errMu);
    if (s.errors.size() < maxErrors)
      s.errors.push_back({std::string(s.root->Name), fmtInt(n.lostRecords) + lostText + fmtSize(n.lostBytes) + ")"});
  }
  s.root->finish();
  s.files = s.root->Files;
  s.dirs = s.root->Dirs + 1;
  s.bytes = s.root->Size;
}

}  // namespace fdsa::ntfs
