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

void buildFromMFT(ScanSink& s, std::span<const MftRec> table, std::vector<MftName>& names, uint32_t root,
                  Arena& arena) {
  const size_t count = table.size();
  const Options& opts = s.options();
  Classifier cls(table, root);
  std::vector<Node*> nodeOf(count, nullptr);
  if (root < count) nodeOf[root] = s.root();
  ScanSink::Part part(s);
  int64_t lostRecords = 0, lostBytes = 0;  // records that a damaged chain of folders cut off

  // Folders: a node for every folder inside and every link folder directly inside, in record order.
  std::vector<uint32_t> created;
  for (size_t i = 0; i < count; ++i) {
    const auto r = static_cast<uint32_t>(i);
    const MftRec& e = table[r];
    if (r == root || !e.used || !e.dir) continue;
    const FolderClass c = cls.classify(r);
    if (c == FolderClass::broken) ++lostRecords;
    if (c != FolderClass::inside && c != FolderClass::link) continue;
    Node* node = arena.make<Node>();
    node->Name = arena.copy(e.nameText());
    if (c == FolderClass::link) {
      node->Skipped = "link";
      part.links(1);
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
  const bool keep = opts.KeepFiles;
  KeptFiles kept(arena);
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
    const auto k = static_cast<int64_t>(places.size());
    const int64_t modified = unixSeconds(e.mtime);
    const bool cloud = isCloudOnly(e);
    const uint8_t cloudFlag = cloud ? fileCloud : 0;
    if (isNameSurrogate(e)) {
      part.links(k);
      if (keep)
        for (const Placement& p : places)
          kept.add(p.folder, p.name, e, modified, fileLink | cloudFlag, categoryCodeOf(p.name));
      continue;
    }
    if (opts.Duplicates && e.size >= opts.DupMinSize && !cloud) {
      const uint64_t id = (uint64_t{e.seq} << 48) + r;
      for (const Placement& p : places) part.duplicateCandidate(pathOf(p.folder, p.name), e.size, id, 0);
    }
    const size_t ownIndex = k > 1 ? owningPlacement(places, paths) : 0;
    const Placement own = places[ownIndex];
    if (k > 1) {
      part.otherNames(k - 1, e.size);
      if (keep)
        for (size_t q = 0; q < places.size(); ++q)
          if (q != ownIndex)
            kept.add(places[q].folder, places[q].name, e, modified, fileHardLink | cloudFlag,
                     categoryCodeOf(places[q].name));
    }
    Node* f = own.folder;
    const uint8_t category =
        part.file(f, {own.name, e.size, e.alloc, modified, cloud}, [&] { return pathOf(f, own.name); });
    if (keep) kept.add(f, own.name, e, modified, cloudFlag, category);
  }
  kept.place();
  part.folderDone(nullptr, static_cast<int64_t>(created.size()) + 1);
  part.close();
  if (lostRecords > 0) {
    // Never dropped without a word: the root carries an error saying how much is missing.
    s.error(std::string(s.root()->Name), fmtInt(lostRecords) + lostText + fmtSize(lostBytes) + ")");
  }
}

}  // namespace fdsa::ntfs
