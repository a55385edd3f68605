#include "scan/scanfile/export.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <span>
#include <string_view>
#include <vector>

#include "scan/scanfile/writer.h"

namespace fdsa::scanfile {
namespace {
constexpr std::string_view unixUserSID = "S-1-22-1-";

// The folder's state in the format's words and ours; `words` holds ours.
void describeFolder(Entry& e, const Node& n, std::string& words) {
  if (n.State == FolderState::Read) return;
  words = n.StateText();
  e.skipped = words;
  switch (n.State) {
    case FolderState::Link: e.excluded = "otherfs"; break;  // a mount point, not entered
    case FolderState::Excluded: e.excluded = n.Reason.empty() ? std::string_view("pattern") : n.Reason; break;
    case FolderState::Unreadable: e.readError = true; break;
    default: break;
  }
}

// The owner as the format names it: a Unix user by number, any other by our SID field.
void describeOwner(Entry& e, std::string_view sid) {
  e.owner = sid;
  if (!sid.starts_with(unixUserSID)) return;
  const std::string_view digits = sid.substr(unixUserSID.size());
  uint32_t uid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return;
  e.uid = uid;
  e.hasUid = true;
  e.owner = {};
}

}  // namespace

Header headerOf(const Result& r) {
  using namespace std::chrono;
  Header h;
  h.progname = "Ferncove Disk Space Analyzer";
  h.progver = FDSA_VERSION;
  // A scan whose time is unknown says no time rather than the export's.
  if (r.StartedKnown) h.timestamp = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  h.rootKind = "folder";
  h.fileSystem = r.FileSystem;
  if (r.StartedKnown) h.startedMs = duration_cast<milliseconds>(r.Started.time_since_epoch()).count();
  // An opened file of another tool does not say how long its scan took: neither does ours then.
  // Rounded up, so that a scan quicker than a millisecond is not read back as one of unknown length.
  h.elapsedMs = r.Elapsed.count() > 0 ? ceil<milliseconds>(r.Elapsed).count() : -1;
  h.fastScan = r.FastScan;
  h.elevated = r.Elevated;
  h.hardLinkCheck = r.HardLinkCheck;
  h.cancelled = r.Cancelled;
  return h;
}

namespace {

class Exporter {
 public:
  Exporter(const Result& r, Writer& w) : r_(r), w_(w) {}

  void files(const Node* n) {
    // Few folders hold files with several names: the search is per folder, not per file.
    const std::span<const LinkedFile> linked = linkedFilesOf(r_, n);
    for (const File& f : n->FileRecs) {
      Entry e;
      e.name = f.Name();
      e.asize = f.Size;
      e.dsize = f.Alloc;
      if (f.Modified != 0) e.mtime = f.Modified, e.hasMtime = true;
      e.cloud = (f.flags & fileCloud) != 0;
      // A fifo, socket or device keeps its sizes, and says it is no link to be read back as a file.
      e.notreg = e.special = (f.flags & fileSpecial) != 0;
      if (f.flags & fileLink) {
        // Counted nowhere, as the other tools count nothing of a link when its size is 0.
        e.notreg = true;
        e.special = false;
        e.asize = e.dsize = 0;
      } else if (const LinkedFile* l = find(linked, f)) {
        e.hlnkc = true;
        e.ino = l->ID;
        e.nlink = l->Names;
        e.dev = l->Device;
        e.hasDev = true;
      } else if (f.flags & fileHardLink) {
        e.furtherName = true;
      }
      if (f.owner != 0 && f.owner < r_.FileOwnerSIDs.size()) describeOwner(e, r_.FileOwnerSIDs[f.owner]);
      w_.file(e);
    }
  }

 private:
  // The identity of the record `f` itself: a folder may hold two entries of one name (a scan file
  // may say so), and each has its own. The record's name is the very text the identity points to.
  static const LinkedFile* find(std::span<const LinkedFile> linked, const File& f) {
    if (linked.empty()) return nullptr;
    const std::string_view name = f.Name();
    auto it = std::lower_bound(linked.begin(), linked.end(), name,
                               [](const LinkedFile& l, std::string_view k) { return l.Name < k; });
    for (; it != linked.end() && it->Name == name; ++it)
      if (it->Name.data() == f.name) return &*it;
    return nullptr;
  }

  const Result& r_;
  Writer& w_;
};

Status writeScan(const Result& r, Output& out, std::stop_token stop) {
  Writer w(out);
  w.begin(headerOf(r));
  Exporter files(r, w);

  struct Open {
    const Node* node;
    size_t next;  // the next child to write
  };
  std::vector<Open> open;
  auto enter = [&](const Node* n) {
    Entry e;
    e.name = open.empty() ? std::string_view(r.RootPath) : n->Name;
    std::string words;
    describeFolder(e, *n, words);
    w.enterFolder(e);
    open.push_back({n, 0});
    files.files(n);
  };
  // Stopped, the folders not written yet are written as a stopped scan leaves them: not read, so
  // that the file is whole and says what it lacks.
  bool stopped = false;
  auto notWritten = [&](const Node* n) {
    Entry e;
    e.name = n->Name;
    e.skipped = "cancelled";
    w.enterFolder(e);
    w.leaveFolder();
  };
  enter(r.Root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.node->Children.size()) {
      const Node* c = top.node->Children[top.next++];
      stopped = stopped || stop.stop_requested();
      if (stopped) notWritten(c);
      else enter(c);
      continue;
    }
    open.pop_back();
    w.leaveFolder();
  }
  return w.finish();
}

Status checkExport(const Result& r) {
  if (!r.Root) return fail("there is no scan to save");
  if (!r.FilesKept) return fail("the scan kept no files, and a scan file holds every file");
  return {};
}

}  // namespace

Status exportScan(const Result& r, const std::string& path, std::stop_token stop, bool replace) {
  if (Status st = checkExport(r); !st) return st;
  auto out = Output::create(path, replace);
  if (!out) return std::unexpected(out.error());
  return writeScan(r, *out, std::move(stop));
}

Status exportScanTo(const Result& r, std::FILE* f, std::stop_token stop) {
  if (Status st = checkExport(r); !st) return st;
  Output out = Output::toStream(f);
  return writeScan(r, out, std::move(stop));
}

}  // namespace fdsa::scanfile
