/*
 * Builds the page's JSON for kept files: one folder's files from an offset, every counted file
 * largest first, and search results. Each refuses a scan that kept no files. Every file row goes
 * through fileRow, and FolderPaths rebuilds a folder's path only when the folder changes.
 * largestJSON slices cur.order once it exists and otherwise merges the folders' lists with a heap.
 * findJSON checks the query, runs findIn and writes its count, size and rows.
 */
#include "app/files_view.h"

#include <algorithm>
#include <queue>
#include <utility>
#include <vector>

#include "app/find_scan.h"
#include "app/records.h"
#include "app/views.h"
#include "base/format.h"
#include "platform/files.h"

namespace fdsa::app {

namespace {

Status checkKept(const Current& cur) {
  if (!cur.res.FilesKept) return fail("this scan kept no files");
  return {};
}

// One file's row: the columns of a folder row (Files and Folders empty), then what only a file has.
void fileRow(JsonOut& w, const Current& cur, const File& f, int64_t folder, std::string_view path) {
  NodeView v;
  v.Kind = "file";
  v.Name = f.Name();
  v.Path = path;
  v.Size = f.Size;
  v.Alloc = f.Alloc;
  v.Newest = f.Modified;
  // A file that is both link and cloud-only is marked a link.
  if (f.flags & fileLink)
    v.Skipped = "link";
  else if (f.flags & fileCloud)
    v.Skipped = "cloud";
  w.beginObject();
  writeFields(w, v);
  w.b("IsFile", true);
  w.i("Folder", folder);
  w.s("Category", categoryName(f.category));
  w.b("Link", (f.flags & fileLink) != 0);
  w.b("HardLink", (f.flags & fileHardLink) != 0);
  w.b("CloudOnly", (f.flags & fileCloud) != 0);
  const auto& owners = cur.res.FileOwners;
  // An owner index outside FileOwners gives an empty owner.
  w.s("Owner", f.owner < owners.size() ? std::string_view(owners[f.owner]) : std::string_view());
  w.endObject();
}

// Paths of the folders that rows name, each built once.
class FolderPaths {
 public:
  explicit FolderPaths(const Current& cur) : cur_(cur) {}
  const std::string& of(int64_t id) {
    // Only the last folder is remembered, so rows from alternating folders rebuild the path each
    // time.
    if (id != last_) path_ = cur_.idx.node(id)->Path(), last_ = id;
    return path_;
  }
  // The returned reference is overwritten by the next call, so each caller uses it at once.
  const std::string& file(int64_t id, std::string_view name) {
    file_ = of(id);
    platform::appendPath(file_, name);
    return file_;
  }

 private:
  const Current& cur_;
  int64_t last_ = -1;
  std::string path_, file_;
};

Expected<int64_t> checkOffset(int64_t offset) {
  if (offset < 0) return fail("the offset must not be negative");
  return offset;
}

}  // namespace

Expected<std::string> filesJSON(const Current& cur, int64_t id, int64_t offset) {
  if (Status st = checkKept(cur); !st) return std::unexpected(st.error());
  if (!cur.idx.valid(id)) return fail("unknown folder");
  if (auto o = checkOffset(offset); !o) return std::unexpected(o.error());
  const std::span<const File> files = cur.idx.node(id)->FileRecs;
  // An offset past the end gives an empty array. For example, with 2,500 files and offset 2,000,
  // from is 2,000 and to is min(2500, 3000) = 2,500.
  const size_t from = std::min(static_cast<uint64_t>(offset), uint64_t{files.size()});
  const size_t to = std::min(files.size(), from + fileRows);
  FolderPaths paths(cur);
  std::string out;
  out.reserve(400 * (to - from) + 2);
  JsonOut w(out, pageJson);
  w.beginArray();
  for (size_t k = from; k < to; ++k) fileRow(w, cur, files[k], id, paths.file(id, files[k].Name()));
  w.endArray();
  return out;
}

namespace {

// The next file of one folder in the merge of every folder's files.
struct Head {
  const File* at;
  const File* end;
  uint32_t folder;
};

// The heap's order: the larger file on top; equal sizes by folder, then by place in the folder.
struct HeadAfter {
  // priority_queue keeps the greatest element on top. Smaller-size-first here puts the largest
  // file on top, and on equal sizes the smaller folder identifier comes first.
  bool operator()(const Head& a, const Head& b) const {
    if (a.at->Size != b.at->Size) return a.at->Size < b.at->Size;
    return a.folder > b.folder;
  }
};

// Returns end when no counted file remains.
const File* nextCounted(const File* f, const File* end) {
  while (f != end && !f->counted()) ++f;
  return f;
}

}  // namespace

Expected<std::string> largestJSON(const Current& cur, int64_t offset, size_t rows) {
  if (Status st = checkKept(cur); !st) return std::unexpected(st.error());
  if (auto o = checkOffset(offset); !o) return std::unexpected(o.error());
  FolderPaths paths(cur);
  std::string out;
  // The estimate is capped at 64 rows, so a large `rows` does not reserve a large buffer for a
  // short result.
  out.reserve(400 * std::min<size_t>(rows, 64) + 2);
  JsonOut w(out, pageJson);
  w.beginArray();
  auto row = [&](const File& f, uint32_t folder) { fileRow(w, cur, f, folder, paths.file(folder, f.Name())); };
  if (const FileOrder* order = cur.order.get()) {
    const size_t from = std::min(static_cast<uint64_t>(offset), uint64_t{order->size()});
    const size_t to = std::min(order->size(), from + rows);
    for (size_t k = from; k < to; ++k) {
      const auto [folder, file] = order->at(k);
      row(cur.idx.node(folder)->FileRecs[file], folder);
    }
    w.endArray();
    return out;
  }

  std::vector<Head> heads;
  for (int64_t id = 0; id < cur.idx.size(); ++id) {
    const std::span<const File> files = cur.idx.node(id)->FileRecs;
    const File* end = files.data() + files.size();
    const File* first = nextCounted(files.data(), end);
    // Folders with no counted files get no head.
    if (first != end) heads.push_back({first, end, static_cast<uint32_t>(id)});
  }
  std::priority_queue<Head, std::vector<Head>, HeadAfter> heap(HeadAfter{}, std::move(heads));
  auto pop = [&] {
    Head h = heap.top();
    heap.pop();
    const File* f = h.at;
    // Each folder gives only its next file, so the output is largest first when each folder's list
    // is already in that order.
    h.at = nextCounted(h.at + 1, h.end);
    if (h.at != h.end) heap.push(h);
    return std::pair{f, h.folder};
  };
  // Skipped rows are still popped: offset 1,000 with 1,000 rows pops 2,000 files.
  for (int64_t k = 0; k < offset && !heap.empty(); ++k) pop();
  for (size_t k = 0; k < rows && !heap.empty(); ++k) {
    auto [f, folder] = pop();
    row(*f, folder);
  }
  w.endArray();
  return out;
}

Expected<std::string> findJSON(const Current& cur, const FindQuery& q, const std::function<bool()>& superseded,
                               const snapshot* prev, unsigned workers) {
  if (Status st = checkKept(cur); !st) return std::unexpected(st.error());
  uint8_t category = 0;
  const bool byCategory = !q.Category.empty();
  if (byCategory) {
    category = categoryCode(q.Category);
    // A category name is accepted only if turning it into a code and back gives the same text.
    if (categoryName(category) != q.Category) return fail("unknown category " + fmtQuote(q.Category));
  }
  if (q.MinSize < 0) return fail("the smallest size must not be negative");
  FindFilter filter;
  filter.byCategory = byCategory;
  filter.category = category;
  filter.minSize = q.MinSize;
  filter.before = q.Before;
  auto found = findIn(cur, NameQuery(q.Text), filter, fileRows, workers, superseded);
  if (!found) return std::unexpected(found.error());

  FolderPaths paths(cur);
  std::string out;
  JsonOut w(out, pageJson);
  w.beginObject();
  w.i("Count", found->count);
  w.i("Size", found->size);
  w.key("Rows");
  w.beginArray();
  for (const Hit& h : found->rows) {
    // A negative file index marks a hit on the folder itself.
    if (h.file < 0) {
      const Node& n = *cur.idx.node(h.folder);
      w.beginObject();
      writeFields(w, folderView(n, h.folder, paths.of(h.folder), cur.res.RootPath, prev));
      w.b("IsFile", false);
      w.i("Folder", h.folder);
      w.endObject();
      continue;
    }
    const File& f = cur.idx.node(h.folder)->FileRecs[static_cast<size_t>(h.file)];
    fileRow(w, cur, f, h.folder, paths.file(h.folder, f.Name()));
  }
  w.endArray();
  w.endObject();
  return out;
}

}  // namespace fdsa::app
