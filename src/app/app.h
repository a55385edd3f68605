#pragma once
// The application object of window mode: the page drives it by operation name. It runs one scan
// at a time in the background and answers queries on the last result.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/api.h"
#include "app/current.h"
#include "app/downloads.h"
#include "app/files_view.h"
#include "app/host.h"
#include "app/snapshot.h"
#include "base/error.h"
#include "base/fnref.h"
#include "scan/model.h"

namespace fdsa {
class OutFile;
}

namespace fdsa::app {

// The scan engine's entry; tests put their own in its place.
using ScanFn = std::function<Expected<Result>(std::stop_token, std::string_view, Options)>;

// The page's choices for one scan.
struct ScanChoice {
  bool Owners = false;
  bool Dupes = false;
  bool Remember = false;
  std::vector<std::string> Exclude;  // exclusion patterns
};

class App {
 public:
  // `scan` empty: the real engine. `localData`: where saved scans go instead of the user's
  // local data folder.
  explicit App(std::string startPath, ScanFn scan = {}, std::optional<std::string> localData = {});
  ~App();  // cancels and joins a running scan
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void startup(Host& host);  // stores the host, registers the drop handler
  void shutdown();           // cancels a running scan

  // Calls the operation `op` with the arguments of `argsJson`, a JSON array.
  CallResult call(std::string_view op, std::string_view argsJson);

  // The operations as `call` reaches them; results are JSON text.
  std::string Info();
  Status StartScan(const std::string& path, ScanChoice choice);
  // Opens a scan file as the current result, in the background as a scan runs (the same progress,
  // done and failed events; CancelScan stops it and keeps the result before). `path` empty: the
  // window's open dialog asks for the file. The path being opened, or empty when cancelled.
  Expected<std::string> OpenScanFile(const std::string& path);
  void CancelScan();
  Expected<std::string> Summary();
  Expected<std::string> Children(int64_t id, int64_t offset = 0);
  Expected<std::string> Treemap(int64_t id, int64_t depth, bool byAlloc);
  Expected<std::string> Files(int64_t id, int64_t offset);
  Expected<std::string> LargestFiles(int64_t offset);
  // Runs on the last published result; a later call makes a running one end with an error.
  Expected<std::string> Find(const FindQuery& q);
  std::string TopFiles();
  std::string Categories();
  std::string Extensions();
  std::string Age();
  std::string Owners();
  std::string CatAge();
  std::string Duplicates();
  std::string Cleanup();
  std::string Snapshots();
  Expected<std::string> Compare(const std::string& id);
  Status ForgetScans();
  std::string Drives();
  Expected<std::string> PickFolder();
  Status CopyText(const std::string& text);
  Status OpenInExplorer(const std::string& path, bool isFile);
  void OpenWebsite();
  Status RestartAsAdmin();
  Expected<std::string> ExportCSV(const std::string& kind);  // the saved path; empty when cancelled
  Expected<std::string> ExportHTML();
  // The whole scan as a scan file (zstd-packed where the build has zstd, else gzip).
  Expected<std::string> ExportScanFile();
  // Where the page runs in a browser: writes the export `kind` ("html" for the report, "scanfile"
  // for the scan file, else a table as ExportCSV takes it) for the browser to download; {"ID", "Name"}. The browser then
  // fetches it once by its ID (takeDownload).
  Expected<std::string> Download(const std::string& kind);
  // The written export of `id`, once: the caller sends it and removes the file.
  std::optional<DownloadFile> takeDownload(std::string_view id);

  // Bytes the current result takes as App holds it: nodes, names, lists and identifiers.
  size_t currentBytes() const;

 private:
  struct State {
    CurrentPtr cur;
    SnapPtr prev;
  };
  State state() const;  // the current result and the compared saved scan, read under `mu_`
  uint64_t resultGen() const;  // the current result's number, 0 before any
  // Where a result comes from: a scan of the disk or a scan file, run on the worker thread.
  using Source = std::function<Expected<Result>(std::stop_token, Options)>;
  Status startJob(Source source, ScanChoice choice, std::string scanFile);
  void runJob(const Source& source, ScanChoice choice, const std::string& scanFile, std::stop_token stop);
  void emit(std::string_view name, std::string_view json);
  template <class F>
  std::string withRes(F&& get);  // `get` of the current result, or null without one
  Expected<std::string> saveAs(const std::string& name, std::string_view title, const SaveFilter& filter,
                               FnRef<Status(const std::string& path, bool replace)> save);
  Expected<std::string> exportTo(std::string_view kind, std::string_view ext, std::string_view title,
                                 const SaveFilter& filter, Status (*check)(const Result&, std::string_view),
                                 Status (*write)(OutFile&, const Result&, std::string_view));

  Host* host_ = nullptr;  // written once by startup, before the page can call anything
  ScanFn scan_;
  std::unique_ptr<SnapStore> store_;
  Downloads downloads_;
  std::mutex startMu_;  // guards startPath_: Info may come from two requests at once
  std::string startPath_;

  mutable std::mutex mu_;
  std::unique_ptr<std::stop_source> cancel_;  // of the running scan
  bool scanning_ = false;
  CurrentPtr cur_;
  uint64_t results_ = 0;  // results made current so far
  std::string snapID_;
  SnapPtr prev_;
  std::thread worker_;  // the scan task, running or ended and not yet joined
  std::jthread orderer_;  // works out the order of the largest files of cur_; stopped by a newer result
  std::atomic<uint64_t> finds_{0};  // searches started: the running one sees when it is no longer the last
  std::atomic<bool> elevating_{false};  // an elevation prompt waits for the user
};

}  // namespace fdsa::app
