/*
 * Builds the JSON texts the page reads from the current scan result: a summary record, one page of
 * a folder's rows and a nested treemap. Each writer fills a std::string through JsonOut.
 * folderView turns a Node into the NodeView row that the summary and the row pages share, and adds
 * the previous snapshot's sizes when it finds that folder there. Row and treemap IDs come from
 * KidIDs, which must be stepped once per child, in child order, to stay matched to the index.
 */
#include "app/views.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/records.h"
#include "base/civil.h"
#include "base/format.h"
#include "platform/files.h"
#include "platform/process.h"

namespace fdsa::app {

// The folder row of node `n` with identifier `id` at `path`.
NodeView folderView(const Node& n, int64_t id, std::string_view path, std::string_view rootPath,
                    const snapshot* prev) {
  NodeView v;
  v.ID = id;
  v.Kind = "folder";
  v.Name = n.Name;
  v.Path = path;
  v.Size = n.Size;
  v.Alloc = n.Alloc;
  v.Files = n.Files;
  v.Dirs = n.Dirs;
  v.Newest = n.Newest;
  v.Skipped = n.StateText();
  // A folder with no subfolders still has rows to open when it holds files of its own, since those
  // are shown as the files row.
  v.HasKids = !n.Children.empty() || n.OwnFiles > 0;
  if (prev) {
    // The previous snapshot is looked up by the path relative to the scan root; without a match
    // HasPrev stays false.
    if (const SnapFolder* f = prev->find(relKey(rootPath, path))) {
      v.HasPrev = true;
      v.PrevSize = f->Size;
      v.PrevAlloc = f->Alloc;
    }
  }
  return v;
}

std::string finishedText(const Result& r) {
  if (!r.StartedKnown) return "at an unknown time";
  // The end is the start plus the elapsed time, converted to the clock's own tick before adding,
  // then shown at the local offset of that moment.
  return shortTime(localTime(r.Started + std::chrono::duration_cast<std::chrono::system_clock::duration>(r.Elapsed),
                             platform::utcOffsetSeconds));
}

std::string summaryJSON(const Current& cur, const snapshot* prev) {
  const Result& r = cur.res;
  std::string out;
  JsonOut w(out, pageJson);
  w.beginObject();
  w.key("Root");
  const std::string rootPath = r.Root->Path();
  // The root row always has identifier 0.
  write(w, folderView(*r.Root, 0, rootPath, r.RootPath, prev));
  w.s("RootPath", r.RootPath);
  w.s("FileSystem", r.FileSystem);
  w.b("HardLinkCheck", r.HardLinkCheck);
  w.b("FastScan", r.FastScan);
  w.b("Elevated", r.Elevated);
  w.b("Cancelled", r.Cancelled);
  w.i("ElapsedMs", std::chrono::duration_cast<std::chrono::milliseconds>(r.Elapsed).count());
  w.s("Finished", finishedText(r));
  w.key("CloudOnly");
  write(w, r.CloudOnly);
  w.key("HardLinks");
  write(w, r.HardLinks);
  w.i("Links", r.Links);
  w.i("ErrorCount", r.ErrorCount);
  w.key("Errors");
  write(w, r.Errors);
  w.b("HasOwners", !r.Owners.empty());
  w.b("HasDupes", r.Dupes != nullptr);
  w.b("HasFiles", r.FilesKept);
  // Without duplicate data the wasted bytes are written as 0 and HasDupes is false.
  w.i("DupWasted", r.Dupes ? r.Dupes->Wasted : 0);
  w.s("ScanFile", cur.scanFile);
  w.endObject();
  return out;
}

Expected<std::string> childrenJSON(const Current& cur, int64_t id, int64_t offset, const snapshot* prev) {
  if (!cur.idx.valid(id)) return fail("unknown folder");
  const Node& n = *cur.idx.node(id);
  const size_t count = n.Children.size();
  // An offset equal to the child count is allowed; it yields a page with no folders, holding at
  // most the files row.
  if (offset < 0 || static_cast<uint64_t>(offset) > count) return fail("no subfolder at that offset");
  const auto from = static_cast<size_t>(offset);
  // With 2500 subfolders and offset 1000, for example, the page holds children 1000 to 1999 and
  // end is 2000.
  const size_t end = from + std::min(count - from, childRows);
  const std::string path = n.Path();
  const std::string_view rootPath = cur.res.RootPath;

  std::string out;
  out.reserve(300 * (end - from + 2));
  JsonOut w(out, pageJson);
  auto filesRow = [&] {
    NodeView v;
    v.Kind = "files";
    v.Name = "Files in this folder";
    v.Path = path;
    v.Size = n.OwnSize;
    v.Alloc = n.OwnAlloc;
    v.Files = n.OwnFiles;
    write(w, v);
  };

  w.beginArray();
  // The files row goes on the page where its size falls among the (size-sorted) subfolders.
  bool filesDone = n.OwnFiles <= 0 || (from > 0 && n.Children[from - 1]->Size < n.OwnSize);
  KidIDs ids(cur.idx, id);
  // Step the identifiers past the children of earlier pages so that each ids.next() below matches
  // child k.
  for (size_t k = 0; k < from; ++k) ids.next();
  std::string kidPath;
  for (size_t k = from; k < end; ++k) {
    const Node& c = *n.Children[k];
    // The comparison is strict, so a subfolder exactly as large as the own files comes before the
    // files row.
    if (!filesDone && c.Size < n.OwnSize) {
      filesRow();
      filesDone = true;
    }
    kidPath = path;
    platform::appendPath(kidPath, c.Name);
    write(w, folderView(c, ids.next(), kidPath, rootPath, prev));
  }
  // If every child on this page is at least as large as the own files, the row waits for a later
  // page unless this is the last one.
  if (!filesDone && end == count) filesRow();

  if (end < count) {
    NodeView more;
    more.Kind = "more";
    // With 2500 subfolders and end 2000 this reads "500 smaller folders", and Offset 2000 is where
    // the next request starts.
    const std::string name = fmtInt(static_cast<int64_t>(count - end)) + " smaller folders";
    more.Name = name;
    more.Path = path;
    more.Offset = static_cast<int64_t>(end);
    for (size_t k = end; k < count; ++k) {
      const Node& c = *n.Children[k];
      more.Size += c.Size;
      more.Alloc += c.Alloc;
      more.Files += c.Files;
      // Each hidden subfolder counts itself plus the folders below it.
      more.Dirs += c.Dirs + 1;
    }
    write(w, more);
  }
  w.endArray();
  return out;
}

namespace {

// One folder of the treemap whose kids are being written.
struct MapFrame {
  const Node* n;
  int64_t depth;  // levels left below this folder
  std::string path;
  KidIDs ids;
  size_t next = 0;       // child to look at next
  size_t kept = 0;       // folder kids written
  bool kidsOpen = false;  // the "Kids" array has begun
  // Totals of the kids lumped into this frame's "other" row.
  int64_t otherSize = 0, otherAlloc = 0, otherFiles = 0, otherCount = 0;
};

// Opens a node object and writes its fields; the caller closes it with endNode or endTop, after
// adding Kids through openKids if it has any.
void mapHead(JsonOut& w, int64_t id, std::string_view kind, std::string_view name, std::string_view path,
             int64_t size, int64_t alloc, int64_t files) {
  w.beginObject();
  w.i("ID", id);
  w.s("Kind", kind);
  w.s("Name", name);
  w.s("Path", path);
  w.i("Size", size);
  w.i("Alloc", alloc);
  w.i("Files", files);
}

// The Kids key is written once, on the first kid, so a folder with no written kids has no Kids
// array.
void openKids(JsonOut& w, MapFrame& f) {
  if (f.kidsOpen) return;
  w.key("Kids");
  w.beginArray();
  f.kidsOpen = true;
}

void endNode(JsonOut& w, int64_t parentID) {
  w.i("ParentID", parentID);
  w.endObject();
}

// The top of the map ends with its trail: the folders above it, from the root down.
void endTop(JsonOut& w, const Current& cur, int64_t id) {
  w.i("ParentID", cur.idx.parent(id));
  std::vector<int64_t> up;
  // Following parents until a negative one collects the ancestors nearest first; the reverse loop
  // then writes them from the root down, without the top folder itself.
  for (int64_t p = cur.idx.parent(id); p >= 0; p = cur.idx.parent(p)) up.push_back(p);
  w.key("Trail");
  w.beginArray();
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    w.beginObject();
    w.i("ID", *it);
    w.s("Name", cur.idx.node(*it)->Name);
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

}  // namespace

// The walk keeps its own stack: the depth comes from the caller and the tree from the disk.
Expected<std::string> treemapJSON(const Current& cur, int64_t id, int64_t depth, bool byAlloc) {
  if (!cur.idx.valid(id)) return fail("unknown folder");
  auto measure = [byAlloc](int64_t size, int64_t alloc) { return byAlloc ? alloc : size; };
  const Node& top = *cur.idx.node(id);
  // Kids under 0.15% of the top folder's measure are lumped together: with a top of 1,000,000
  // bytes the floor is 1500.
  const auto floor = static_cast<int64_t>(static_cast<double>(measure(top.Size, top.Alloc)) * 0.0015);
  depth = std::min(depth, mapMaxDepth);

  std::string out;
  JsonOut w(out, pageJson);
  std::vector<MapFrame> stack;
  std::string path = top.Path();
  mapHead(w, id, "folder", top.Name, path, top.Size, top.Alloc, top.Files);
  // At depth 0 or less the answer is the top node alone with its trail and no Kids.
  if (depth <= 0) {
    endTop(w, cur, id);
    return out;
  }
  stack.push_back(MapFrame{&top, depth, std::move(path), KidIDs(cur.idx, id)});

  while (!stack.empty()) {
    // f refers into the stack and is not used after a push, since push_back may move the frames.
    MapFrame& f = stack.back();
    const Node& n = *f.n;
    if (f.next < n.Children.size()) {
      const Node& c = *n.Children[f.next++];
      // The identifier is taken before any skip so the ids stay in step with the child index.
      const int64_t cid = f.ids.next();
      const int64_t m = measure(c.Size, c.Alloc);
      // Kids that are empty by the chosen measure are dropped and not counted in the other row.
      if (m <= 0) continue;
      // Once mapKids kids are kept, or when a kid is under the floor, it joins the other row.
      if (f.kept >= mapKids || m < floor) {
        f.otherSize += c.Size, f.otherAlloc += c.Alloc, f.otherFiles += c.Files, ++f.otherCount;
        continue;
      }
      ++f.kept;
      openKids(w, f);
      std::string kidPath = platform::joinPath(f.path, c.Name);
      mapHead(w, cid, "folder", c.Name, kidPath, c.Size, c.Alloc, c.Files);
      // On the last level the kid is closed at once, with no kids; otherwise its object stays open
      // and its frame is walked next, depth first.
      if (f.depth - 1 <= 0)
        endNode(w, 0);
      else
        stack.push_back(MapFrame{&c, f.depth - 1, std::move(kidPath), KidIDs(cur.idx, cid)});
      continue;
    }

    // All subfolders seen: the folder's own files, then the rest taken together.
    const int64_t own = measure(n.OwnSize, n.OwnAlloc);
    if (own > 0) {
      // Small own files are lumped only when a folder kid was written; otherwise they get their
      // own row.
      if (own < floor && f.kept > 0) {
        f.otherSize += n.OwnSize, f.otherAlloc += n.OwnAlloc, f.otherFiles += n.OwnFiles, ++f.otherCount;
      } else {
        openKids(w, f);
        mapHead(w, -1, "files", "Files in this folder", f.path, n.OwnSize, n.OwnAlloc, n.OwnFiles);
        endNode(w, 0);
      }
    }
    // The other row is left out when its total by the chosen measure is zero.
    if (f.otherCount >= 1 && measure(f.otherSize, f.otherAlloc) > 0) {
      openKids(w, f);
      mapHead(w, -1, "other", fmtInt(f.otherCount) + " smaller items", f.path, f.otherSize, f.otherAlloc,
              f.otherFiles);
      endNode(w, 0);
    }
    if (f.kidsOpen) w.endArray();
    // Only the bottom frame is the top folder, which ends with its trail instead of a ParentID of
    // 0.
    const bool isTop = stack.size() == 1;
    stack.pop_back();
    if (isTop)
      endTop(w, cur, id);
    else
      endNode(w, 0);
  }
  return out;
}

}  // namespace fdsa::app
