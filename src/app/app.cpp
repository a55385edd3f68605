#include "app/app.h"

#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "base/format.h"
#include "base/json_out.h"
#include "base/utf8.h"
#include "app/find_scan.h"
#include "app/records.h"
#include "app/save_file.h"
#include "app/views.h"
#include "platform/actions.h"
#include "platform/files.h"
#include "platform/newfile.h"
#include "report/maker.h"
#include "platform/userdata.h"
#include "report/cleanup.h"
#include "report/csv.h"
#include "report/html.h"
#include "report/outfile.h"
#include "scan/exclude.h"
#include "scan/scan.h"
#include "scan/scanfile/codec.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/scanfile/sniff.h"

namespace fdsa::app {

namespace {

constexpr size_t maxDupGroups = 2000;

// What the open dialog offers first: the names scan files are usually given.
const SaveFilter scanFileFilter{"Scan files", "*.json;*.json.gz;*.json.zst;*.gz;*.zst;*.ncdu"};

namespace fs = std::filesystem;

fs::path fsPath(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// A dropped file stands for the folder that holds it; a path that cannot be examined stays.
std::string droppedFolder(const std::string& path) {
  std::error_code ec;
  const fs::path p = fsPath(path);
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return path;
  return utf8Of(p.parent_path());
}

// A task that works out the order of the largest files of `cur` and sets it there. No thread to
// be had: the largest files are found the slow way.
std::jthread orderTask(CurrentPtr cur) {
  try {
    return std::jthread([cur = std::move(cur)](std::stop_token stop) {
      try {
        if (auto order = FileOrder::build(cur->idx, stop)) cur->order.set(std::move(order));
      } catch (const std::bad_alloc&) {
        // The slow way needs no more memory.
      }
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

App::App(std::string startPath, ScanFn scan, std::optional<std::string> localData)
    : scan_(scan ? std::move(scan) : ScanFn(Scan)),
      store_(localData ? std::make_unique<SnapStore>(std::move(*localData)) : std::make_unique<SnapStore>()),
      startPath_(std::move(startPath)) {}

App::~App() {
  std::thread worker;
  {
    std::lock_guard lock(mu_);
    if (cancel_) cancel_->request_stop();
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

void App::startup(Host& host) {
  host_ = &host;
  host.onFileDrop([this](int, int, std::vector<std::string> paths) {
    if (paths.empty()) return;
    // A dropped scan file is opened; any other file stands for its folder.
    if (scanfile::looksLikeScanFile(paths.front()))
      emit("droppedScanFile", jsonString(paths.front(), pageJson));
    else
      emit("dropped", jsonString(droppedFolder(paths.front()), pageJson));
  });
}

void App::shutdown() { CancelScan(); }

void App::emit(std::string_view name, std::string_view json) {
  if (host_) host_->emit(name, json);
}

App::State App::state() const {
  std::lock_guard lock(mu_);
  return {cur_, prev_};
}

uint64_t App::resultGen() const {
  std::lock_guard lock(mu_);
  return cur_ ? cur_->gen : 0;
}

std::string App::Info() {
  std::string start;
  {
    std::lock_guard lock(startMu_);
    start = std::exchange(startPath_, {});
  }
  std::string out;
  JsonOut w(out, pageJson);
  w.beginObject();
  w.s("Version", FDSA_VERSION);
  w.b("Elevated", platform::isElevated());
  w.s("StartPath", start);
  w.s("Platform", platform::platformName());
  w.b("Browser", host_ && host_->browserMode());
  {
    std::lock_guard lock(mu_);
    w.b("Scanning", scanning_);
    w.b("HasResult", cur_ != nullptr);
  }
  w.i("ChildRows", static_cast<int64_t>(childRows));
  w.i("MaxPaths", static_cast<int64_t>(cleanupMaxPaths));
  w.key("OldCategories");
  w.beginArray();
  for (std::string_view c : cleanupOldCategories) w.str(c);
  w.endArray();
  w.i("OldAge", static_cast<int64_t>(cleanupOldAge));
  w.key("AgeLabels");
  w.beginArray();
  for (const AgeClass& a : ageClasses) w.str(a.label);
  w.endArray();
  w.endObject();
  return out;
}

// ---- scan control ----

namespace {

// The folder the user typed: "~" and "~/..." start at the home folder. A page has no current
// folder (it may not even run on this computer), so any other path must be whole.
Expected<std::string> typedFolder(std::string_view typed, std::string_view home) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const size_t b = typed.find_first_not_of(blanks);
  if (b == std::string_view::npos) return fail("no folder given");
  std::string_view path = typed.substr(b, typed.find_last_not_of(blanks) - b + 1);
  if (path == "~" || path.starts_with("~/") || path.starts_with("~\\")) {
    if (home.empty()) return fail("the home folder is not known: type the whole path");
    return path.size() == 1 ? std::string(home) : platform::joinPath(home, path.substr(2));
  }
  if (!platform::isAbsolute(path))
    return fail(fmtQuote(path) + " is a relative path: type the whole path of the folder");
  return std::string(path);
}

}  // namespace

Status App::StartScan(const std::string& typed, ScanChoice choice) {
  Expected<std::string> path = typedFolder(typed, platform::homeFolder());
  if (!path) return std::unexpected(path.error());
  // A bad pattern is refused before anything starts, with the pattern named.
  std::shared_ptr<const Exclusions> exclude;
  if (!choice.Exclude.empty()) {
    auto compiled = Exclusions::compile(choice.Exclude, platform::pathsIgnoreCase());
    if (!compiled) return std::unexpected(compiled.error());
    exclude = std::make_shared<const Exclusions>(std::move(*compiled));
  }
  return startJob(
      [this, path = std::move(*path), exclude](std::stop_token stop, Options o) {
        o.Exclude = exclude;
        return scan_(std::move(stop), path, std::move(o));
      },
      std::move(choice), {});
}

Expected<std::string> App::OpenScanFile(const std::string& given) {
  std::string path = given;
  if (path.empty()) {
    if (!host_) return fail("no window");
    Expected<std::string> chosen = host_->openDialog("Open a scan file", scanFileFilter);
    if (!chosen) return chosen;
    if (chosen->empty()) return jsonString("");
    path = std::move(*chosen);
  }
  // Owners are shown where the file holds them; duplicates never are, as no scan file holds them.
  const ScanChoice choice{.Owners = true, .Dupes = false, .Remember = false, .Exclude = {}};
  Status st = startJob(
      [path](std::stop_token stop, Options o) -> Expected<Result> {
        Expected<Result> r = scanfile::importScan(stop, path, std::move(o));
        // A file read in part is no scan of anything: it is not shown.
        if (stop.stop_requested()) return fail("stopped: the scan file was not opened");
        return r;
      },
      choice, path);
  if (!st) return std::unexpected(st.error());
  return jsonString(path, pageJson);
}

Status App::startJob(Source source, ScanChoice choice, std::string scanFile) {
  std::thread ended;
  {
    std::lock_guard lock(mu_);
    if (scanning_) return fail("a scan is already running");
    auto cancel = std::make_unique<std::stop_source>();
    try {
      std::thread t([this, source = std::move(source), choice, scanFile = std::move(scanFile),
                     stop = cancel->get_token()] { runJob(source, choice, scanFile, stop); });
      ended = std::exchange(worker_, std::move(t));
    } catch (const std::system_error& e) {
      return fail(std::string("cannot start the scan: ") + e.what());
    }
    cancel_ = std::move(cancel);
    scanning_ = true;
  }
  // The task before has published already; it may still be returning from its last emit. When
  // that emit is what called us, its thread is this one and ends right after.
  if (ended.joinable()) {
    if (ended.get_id() == std::this_thread::get_id())
      ended.detach();
    else
      ended.join();
  }
  return {};
}

void App::CancelScan() {
  std::lock_guard lock(mu_);
  if (cancel_) cancel_->request_stop();
}

void App::runJob(const Source& source, ScanChoice choice, const std::string& scanFile, std::stop_token stop) {
  std::shared_ptr<Current> made;
  std::string snapID;
  std::string err;
  try {
    Options o;
    o.method = MethodAuto;
    o.Workers = 0;
    o.TopN = 500;
    o.Owners = choice.Owners;
    o.Duplicates = choice.Dupes;
    o.DupMinSize = 0;
    o.KeepFiles = true;
    o.ProgressEvery = std::chrono::milliseconds(200);
    // Called from the engine's tasks: nothing may escape into them.
    o.Progress = [this](Progress p) {
      try {
        emit("progress", toJSON(p));
      } catch (...) {
      }
    };
    Expected<Result> r = source(stop, std::move(o));
    if (!r) {
      err = r.error().text;
    } else if (!r->Root) {
      err = "the scan found no folder";
    } else {
      if (choice.Remember && !r->Cancelled) {
        // A failed save reaches nobody: the result just has no saved scan of its own.
        if (Expected<std::string> id = store_->save(*r)) snapID = std::move(*id);
      }
      made = std::make_shared<Current>();
      made->res = std::move(*r);
      made->scanFile = scanFile;
      Expected<FolderIndex> idx = FolderIndex::build(made->res.Root);
      if (!idx) {
        err = idx.error().text;
        made.reset();
      } else {
        made->idx = std::move(*idx);
      }
    }
  } catch (const std::bad_alloc&) {
    made.reset();
    err = "not enough memory";
  } catch (const std::exception& e) {
    made.reset();
    err = std::string("the scan failed: ") + e.what();
  } catch (...) {
    made.reset();
    err = "the scan failed";
  }

  CurrentPtr old;  // freed after the lock: a large tree takes a while to release
  std::jthread oldOrderer;  // stopped and joined after the lock too
  std::unique_ptr<std::stop_source> cancel;
  {
    std::lock_guard lock(mu_);
    scanning_ = false;
    cancel = std::move(cancel_);
    if (made) {
      made->gen = ++results_;
      if (made->res.FilesKept) oldOrderer = std::exchange(orderer_, orderTask(made));
      old = std::exchange(cur_, std::move(made));
      snapID_ = std::move(snapID);
      prev_.reset();
    }
  }
  oldOrderer = {};
  old.reset();
  try {
    if (err.empty())
      emit("done", "null");
    else
      emit("failed", jsonString(err, pageJson));
  } catch (...) {
  }
}

// ---- views ----

Expected<std::string> App::Summary() {
  State s = state();
  if (!s.cur) return fail("no scan yet");
  return summaryJSON(*s.cur, s.prev.get());
}

Expected<std::string> App::Children(int64_t id, int64_t offset) {
  State s = state();
  if (!s.cur) return fail("unknown folder");
  return childrenJSON(*s.cur, id, offset, s.prev.get());
}

Expected<std::string> App::Treemap(int64_t id, int64_t depth, bool byAlloc) {
  State s = state();
  if (!s.cur) return fail("unknown folder");
  return treemapJSON(*s.cur, id, depth, byAlloc);
}

Expected<std::string> App::Files(int64_t id, int64_t offset) {
  State s = state();
  if (!s.cur) return fail("unknown folder");
  return filesJSON(*s.cur, id, offset);
}

Expected<std::string> App::LargestFiles(int64_t offset) {
  State s = state();
  if (!s.cur) return fail("no scan yet");
  return largestJSON(*s.cur, offset);
}

Expected<std::string> App::Find(const FindQuery& q) {
  const uint64_t mine = finds_.fetch_add(1) + 1;
  State s = state();
  if (!s.cur) return fail("no scan yet");
  return findJSON(*s.cur, q, [&] { return finds_.load(std::memory_order_relaxed) != mine; }, s.prev.get(),
                  findWorkers(*s.cur));
}

template <class F>
std::string App::withRes(F&& get) {
  State s = state();
  if (!s.cur) return "null";
  return get(s.cur->res);
}

std::string App::TopFiles() {
  return withRes([](const Result& r) { return toJSON(r.Top); });
}
std::string App::Categories() {
  return withRes([](const Result& r) { return toJSON(r.Categories); });
}
std::string App::Extensions() {
  return withRes([](const Result& r) { return toJSON(r.Exts); });
}
std::string App::Age() {
  return withRes([](const Result& r) { return toJSON(r.Age); });
}
std::string App::Owners() {
  return withRes([](const Result& r) { return toJSON(r.Owners); });
}
std::string App::CatAge() {
  return withRes([](const Result& r) { return toJSON(r.CatAges); });
}

std::string App::Duplicates() {
  return withRes([](const Result& r) -> std::string {
    if (!r.Dupes) return "null";
    std::string out;
    JsonOut w(out, pageJson);
    write(w, *r.Dupes, maxDupGroups);
    return out;
  });
}

std::string App::Cleanup() {
  return withRes([](const Result& r) { return toJSON(cleanupSuggestions(r)); });
}

// ---- saved scans ----

std::string App::Snapshots() {
  CurrentPtr cur;
  std::string skip;
  {
    std::lock_guard lock(mu_);
    cur = cur_;
    skip = snapID_;
  }
  // An opened scan may come from another computer, where the saved scans of this one mean nothing.
  if (!cur || !cur->scanFile.empty()) return "null";
  const std::vector<SnapInfo> list = store_->list(cur->res.RootPath, skip);
  if (list.empty()) return "null";
  std::string out;
  JsonOut w(out, pageJson);
  w.beginArray();
  for (const SnapInfo& s : list) write(w, s);
  w.endArray();
  return out;
}

// The file is read without the lock, so that the views never wait on the disk. A result that
// became current meanwhile has ended the comparison, and this one is not started.
Expected<std::string> App::Compare(const std::string& id) {
  CurrentPtr cur;
  {
    std::lock_guard lock(mu_);
    prev_.reset();
    if (id.empty() || !cur_ || !cur_->scanFile.empty()) return "null";
    cur = cur_;
  }
  Expected<std::shared_ptr<const snapshot>> snap = store_->load(cur->res.RootPath, id);
  if (!snap) return std::unexpected(snap.error());
  std::lock_guard lock(mu_);
  if (cur_ != cur) return "null";
  prev_ = std::move(*snap);
  return toJSON(snapInfo(*prev_, id));
}

Status App::ForgetScans() {
  {
    std::lock_guard lock(mu_);
    snapID_.clear();
  }
  return store_->forgetAll();
}

// ---- system actions ----

std::string App::Drives() {
  const std::vector<platform::Drive> list = platform::drives();
  if (list.empty()) return "null";
  std::string out;
  JsonOut w(out, pageJson);
  w.beginArray();
  for (const platform::Drive& d : list) {
    w.beginObject();
    w.s("Path", d.Path);
    w.s("Label", d.Label);
    w.s("Type", d.Type);
    w.i("Total", d.Total);
    w.i("Free", d.Free);
    w.endObject();
  }
  w.endArray();
  return out;
}

Expected<std::string> App::PickFolder() {
  if (!host_) return fail("no window");
  Expected<std::string> dir = host_->folderDialog("Choose a folder to scan");
  if (!dir) return dir;
  return jsonString(*dir, pageJson);
}

// The clipboard holds text: a byte that is not UTF-8 becomes U+FFFD there.
Status App::CopyText(const std::string& text) {
  if (!host_) return fail("no window");
  return host_->setClipboard(validUTF8(text));
}

Status App::OpenInExplorer(const std::string& path, bool isFile) { return platform::openInExplorer(path, isFile); }

void App::OpenWebsite() {
  if (host_) host_->openURL(makerAppURL);
}

Status App::RestartAsAdmin() {
  // One prompt at a time: a second would start a second elevated copy.
  if (elevating_.exchange(true)) return fail("an administrator restart is already waiting for permission");
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{elevating_};
  // A browser's page stays open: the elevated copy must take over its address.
  Status st = host_ && host_->browserMode() ? host_->restartElevated() : platform::relaunchElevated();
  if (!st) return st;
  if (host_) host_->quit();
  return {};
}

// ---- exports ----

// The lock is held only to take the result: the dialog and the writing run on that result, which
// stays alive and unchanged however many scans end meanwhile. Everything that can be checked is
// checked before the dialog, so a refused export creates nothing.
Expected<std::string> App::exportTo(std::string_view kind, std::string_view ext, std::string_view title,
                                    const SaveFilter& filter, Status (*check)(const Result&, std::string_view),
                                    Status (*write)(OutFile&, const Result&, std::string_view)) {
  const CurrentPtr cur = state().cur;
  if (!cur) return fail("no scan yet");
  if (Status st = check(cur->res, kind); !st) return std::unexpected(st.error());
  if (!host_) return fail("no window");
  return saveAs(defaultName(cur->res, kind, ext), title, filter, [&](const std::string& path, bool replace) {
    return saveFile(path, replace, [&](OutFile& f) { return write(f, cur->res, kind); });
  });
}

// A save dialog asked the user before naming an existing file; a browser's host picks a free name
// itself, which the export then never replaces. Two exports at once may be given the same free
// name: the one that finds it taken asks for another.
Expected<std::string> App::saveAs(const std::string& name, std::string_view title, const SaveFilter& filter,
                                  FnRef<Status(const std::string& path, bool replace)> save) {
  const bool replace = !host_->browserMode();
  for (int attempt = 0;; ++attempt) {
    Expected<std::string> path = host_->saveDialog(name, title, filter);
    if (!path) return path;
    if (path->empty()) return jsonString("");
    Status st = save(*path, replace);
    if (st) return jsonString(*path, pageJson);
    if (replace || !platform::taken(st.error()) || attempt == 7) return std::unexpected(st.error());
  }
}

Expected<std::string> App::ExportCSV(const std::string& kind) {
  return exportTo(
      kind, "csv", "Save " + kind + " as CSV", SaveFilter{"CSV (*.csv)", "*.csv"},
      [](const Result& r, std::string_view k) { return checkCSV(r, k); },
      [](OutFile& f, const Result& r, std::string_view k) { return writeCSVInto(f, r, k); });
}

Expected<std::string> App::ExportHTML() {
  return exportTo(
      "report", "html", "Save report", SaveFilter{"Web page (*.html)", "*.html"},
      [](const Result&, std::string_view) -> Status { return {}; },
      [](OutFile& f, const Result& r, std::string_view) { return writeHTMLInto(f, r); });
}

namespace {
std::string_view scanFileExtension() { return scanfile::zstdAvailable() ? "json.zst" : "json.gz"; }

// {"ID", "Name"} of a download written, or why it was not.
Expected<std::string> downloadAnswer(const std::string& name, Expected<std::string> id) {
  if (!id) return std::unexpected(id.error());
  std::string out;
  JsonOut w(out, pageJson);
  w.beginObject();
  w.s("ID", *id);
  w.s("Name", name);
  w.endObject();
  return out;
}
}  // namespace

Expected<std::string> App::ExportScanFile() {
  const CurrentPtr cur = state().cur;
  if (!cur) return fail("no scan yet");
  if (!host_) return fail("no window");
  const std::string ext(scanFileExtension());
  return saveAs(defaultName(cur->res, "scan", ext), "Save scan file",
                SaveFilter{"Scan file (*." + ext + ")", "*." + ext},
                [&](const std::string& path, bool replace) { return scanfile::exportScan(cur->res, path, {}, replace); });
}

Expected<std::string> App::Download(const std::string& kind) {
  const CurrentPtr cur = state().cur;
  if (!cur) return fail("no scan yet");
  if (kind == "scanfile") {
    const std::string ext(scanFileExtension());
    std::string name = defaultName(cur->res, "scan", ext);
    const char* type = scanfile::zstdAvailable() ? "application/zstd" : "application/gzip";
    Expected<std::string> id = downloads_.addFile(name, type, "." + ext, [&](const std::string& path) {
      return scanfile::exportScan(cur->res, path);
    });
    return downloadAnswer(name, std::move(id));
  }
  const bool report = kind == "html";
  if (!report)
    if (Status st = checkCSV(cur->res, kind); !st) return std::unexpected(st.error());
  std::string name = report ? defaultName(cur->res, "report", "html") : defaultName(cur->res, kind, "csv");
  Expected<std::string> id =
      downloads_.add(name, report ? "text/html; charset=utf-8" : "text/csv; charset=utf-8", [&](OutFile& f) {
        return report ? writeHTMLInto(f, cur->res) : writeCSVInto(f, cur->res, kind);
      });
  return downloadAnswer(name, std::move(id));
}

std::optional<DownloadFile> App::takeDownload(std::string_view id) { return downloads_.take(id); }

// ---- measure ----

size_t App::currentBytes() const {
  const CurrentPtr cur = state().cur;
  if (!cur) return 0;
  const Result& r = cur->res;
  size_t n = sizeof(Current) + cur->idx.bytes() + cur->order.bytes();
  for (const auto& a : r.arenas) n += a->bytes() + sizeof(Arena);
  n += r.arenas.capacity() * sizeof(r.arenas[0]);
  for (const FileInfo& f : r.Top) n += sizeof f + f.Path.capacity();
  for (const ScanError& e : r.Errors) n += sizeof e + e.Path.capacity() + e.Err.capacity();
  n += r.Exts.capacity() * sizeof(ExtStat) + r.Categories.capacity() * sizeof(CatStat) +
       r.CatAges.capacity() * sizeof(fdsa::CatAge) + r.Owners.capacity() * sizeof(OwnerStat);
  if (r.Dupes)
    for (const DupGroup& g : r.Dupes->Groups)
      for (const std::string& f : g.Files) n += sizeof f + f.capacity();
  return n;
}

}  // namespace fdsa::app
