#include "scan/ntfs/build.h"

#include <algorithm>

#include "base/format.h"
#include "platform/platform.h"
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

// Kept files as the records come, each with its folder; placed by folder at the end.
class KeptFiles {
 public:
  explicit KeptFiles(Arena& a) : arena_(a) {}
  void add(Node* folder, std::string_view name, const MftRec& e, int64_t modified, uint8_t flags,
           uint8_t category) {
    File f = makeFile(arena_, name, e.size, e.alloc, modified, flags);
    f.category = category;
    list_.push_back({folder, f});
  }
  // Each folder's files side by side in the arena, largest first.
  void place() {
    std::sort(list_.begin(), list_.end(), [](const Item& a, const Item& b) {
      return a.folder != b.folder ? std::less<>{}(a.folder, b.folder) : fileOrder(a.file, b.file);
    });
    for (size_t i = 0; i < list_.size();) {
      size_t j = i;
      while (j < list_.size() && list_[j].folder == list_[i].folder) ++j;
      File* out = arena_.array<File>(j - i);
      for (size_t k = i; k < j; ++k) out[k - i] = list_[k].file;
      list_[i].folder->FileRecs = {out, j - i};
      i = j;
    }
    std::vector<Item>().swap(list_);
  }

 private:
  struct Item {
    Node* folder;
    File file;
  };
  Arena& arena_;
  std::vector<Item> list_;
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
  const bool keep = s.opts.KeepFiles;
  KeptFiles kept(arena);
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
    const int64_t modified = unixSeconds(e.mtime);
    const bool cloud = isCloudOnly(e);
    const uint8_t cloudFlag = cloud ? fileCloud : 0;
    if (isNameSurrogate(e)) {
      n.links += k;
      if (keep)
        for (const Placement& p : places)
          kept.add(p.folder, p.name, e, modified, fileLink | cloudFlag, categoryCodeOf(p.name));
      continue;
    }
    if (s.opts.Duplicates && e.size >= s.opts.DupMinSize && !cloud) {
      const uint64_t id = (uint64_t{e.seq} << 48) + r;
      for (const Placement& p : places) cands.push_back({pathOf(p.folder, p.name), e.size, id, 0});
    }
    const size_t ownIndex = k > 1 ? owningPlacement(places, paths) : 0;
    const Placement own = places[ownIndex];
    if (k > 1) {
      n.hlFiles += k - 1;
      n.hlSize = satAdd(n.hlSize, satMul(e.size, k - 1));
      if (keep)
        for (size_t q = 0; q < places.size(); ++q)
          if (q != ownIndex)
            kept.add(places[q].folder, places[q].name, e, modified, fileHardLink | cloudFlag,
                     categoryCodeOf(places[q].name));
    }
    Node* f = own.folder;
    f->OwnFiles += 1;
    f->OwnSize = satAdd(f->OwnSize, e.size);
    f->OwnAlloc = satAdd(f->OwnAlloc, e.alloc);
    f->Newest = std::max(f->Newest, modified);
    if (cloud) {
      ++n.cloudFiles;
      n.cloudSize = satAdd(n.cloudSize, e.size);
    }
    const uint8_t category = acc.addFile(own.name, e.size, e.alloc, modified, s.now);
    if (keep) kept.add(f, own.name, e, modified, cloudFlag, category);
    if (s.top.candidate(e.size)) s.top.add(pathOf(f, own.name), e.size, e.alloc, modified);
  }

  kept.place();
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
