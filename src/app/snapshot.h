#pragma once
// Saved scans: every folder of each remembered scan with its figures, kept as a scan file (folders
// only) under the user's local data folder, one folder per scanned root, so that a later scan of the
// same root can show what grew and what is new.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "scan/model.h"

namespace fdsa::app {

inline constexpr std::string_view snapTool = "Ferncove Disk Space Analyzer";
// Saved scans of the earlier format (gzip JSON), and of today's where the build has no zstd.
inline constexpr std::string_view gzipSnapSuffix = ".json.gz";
inline constexpr std::string_view zstdSnapSuffix = ".json.zst";
// A saved scan of the earlier format decompresses to at most this many bytes; anything larger
// is not one of ours.
inline constexpr size_t snapMaxText = size_t{64} << 20;
// Listing one of the earlier format reads this much of it: the fields before "Folders".
inline constexpr size_t snapHeadText = size_t{256} << 10;
// Saved scans of one root started within one second: the first name, then _02 to _99.
inline constexpr int snapSameSecond = 99;

// How long saved scans are kept: every scan of the last `everyDays` days, then the newest of
// each calendar week until `weeklyDays` days old, then the newest of each month until
// `monthlyDays` days old (0: for ever).
struct Retention {
  int64_t everyDays = 30;
  int64_t weeklyDays = 365;
  int64_t monthlyDays = 0;
};

// The settings file in the program folder ("name = value" lines; '#' starts a comment).
inline constexpr std::string_view settingsFileName = "settings.ini";

// A folder's figures as an earlier scan saw them (its whole subtree).
struct SnapFolder {
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
};

// One saved scan, as written and as read back.
struct snapshot {
  std::string Tool;
  std::string Version;
  std::string Root;
  std::string Time;  // RFC 3339 start time
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
  int64_t Dirs = 0;
  // Folder key (relKey) -> figures. Looked up per shown row: a hash map, no allocation per lookup.
  std::unordered_map<std::string, SnapFolder, StringHash, std::equal_to<>> Folders;

  std::chrono::system_clock::time_point started;  // Time, parsed

  // The earlier figures of a folder by key, or null when the saved scan has none for it.
  const SnapFolder* find(std::string_view key) const {
    auto it = Folders.find(key);
    return it == Folders.end() ? nullptr : &it->second;
  }
};

// One saved scan as the page lists it.
struct SnapInfo {
  std::string ID;    // the file name
  std::string When;  // local start time: "7 Mar 2026 09:05"
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
};

// The listing entry of a loaded saved scan under the identifier it was loaded by.
SnapInfo snapInfo(const snapshot& s, std::string id);

// Folder key of `folder` under `root`: the root's own key is empty. Letter case is folded where
// the platform's paths ignore it (Windows) and kept elsewhere.
std::string relKey(std::string_view root, std::string_view folder);

// The same key for a node of a result's tree, built from the names up to its root (no path
// text is made). Its cost grows with the node's depth.
std::string nodeKey(const Node& n);

// The saved-scan record of a result: totals, and every folder.
snapshot makeSnapshot(const Result& r);

// The file name a scan started at `t` with these totals gets: local "YYYYMMDD-HHMMSS", then
// ".SIZE-ALLOC-FILES" (so that listing reads no file) and the packing's ending; the `n`th (2 to 99)
// of one second puts "_NN" after the time, which sorts after the first and before the next second.
std::string snapFileName(std::chrono::system_clock::time_point t, const SnapFolder& totals, int n = 1);

// The listing entry a file name tells, without reading the file; none for a name without totals
// (the earlier format's).
std::optional<SnapInfo> infoOfName(std::string_view id);

// The local start time a file name tells, as seconds of the local calendar counted from
// 1970-01-01 00:00 (not UTC: only the calendar matters for keeping and thinning).
std::optional<int64_t> localSecondsOfName(std::string_view id);

// Whether an identifier handed in may name a saved scan (no separators, no drive colon, the
// right ending). Failing ones get "bad saved scan name".
bool validSnapID(std::string_view id);

// The packing and ending saved scans are written with: zstd, or gzip where the build has none.
std::string_view snapSuffix();

// Writes the saved scan of `r` to `path` as a scan file of folders only: each folder's own
// files' figures, which add up to every folder's total. Fails where a file of that name appeared
// meanwhile (platform::taken).
Status writeSnapshot(const Result& r, const std::string& path);

// Reads a saved scan of either format; with `headOnly`, the root and totals only (Folders stays
// empty) where that is cheaper. Any other shape fails with a clear text.
Expected<snapshot> readSnapshot(const std::string& path, bool headOnly = false);

// The saved scans (local calendar seconds, as localSecondsOfName gives) that `keep` drops at `now`:
// their indexes into `times`.
std::vector<size_t> thinned(std::span<const int64_t> times, int64_t now, const Retention& keep);

// The retention the settings text gives; lines it does not know are left alone, and a value that is
// not a whole number of days fails with the line's name.
Expected<Retention> parseRetention(std::string_view text);

// The saved scans on disk. One per process (App holds it); safe to use from several threads.
class SnapStore {
 public:
  // `localData` is the user's local data folder; empty puts everything relative to the working
  // folder. The default is the platform's (LOCALAPPDATA, or $XDG_DATA_HOME / ~/.local/share).
  explicit SnapStore(std::string localData);
  SnapStore();

  // The scans folder. The first call moves an older program folder to today's name.
  std::string base();
  // The folder of one scanned root: 12 hex digits of SHA-256 of the cleaned root path.
  Expected<std::string> dirOf(std::string_view rootPath);

  // Writes the result's saved scan (temporary file, then rename), thins the root folder by the
  // retention settings and returns the identifier (the file name). A stopped scan, or one whose
  // start time is unknown, is not saved.
  Expected<std::string> save(const Result& r);
  // The retention settings of the program folder; the defaults where there is no settings file.
  Expected<Retention> retention();
  // The identifiers in a root's folder, oldest first; none when the folder does not exist yet.
  Expected<std::vector<std::string>> listIDs(std::string_view rootPath);
  // The loadable saved scans of a root, newest first, leaving out `skipID` and every file that
  // fails to load.
  std::vector<SnapInfo> list(std::string_view rootPath, std::string_view skipID = {});
  // One saved scan of a root by identifier. A saved scan of another root is refused.
  Expected<std::shared_ptr<const snapshot>> load(std::string_view rootPath, std::string_view id);
  // Removes the scans folder with everything in it (all roots); nothing there is no error.
  Status forgetAll();

 private:
  // The saved scan, whole or only its head (no folders), checked to be of `rootPath`.
  Expected<snapshot> read(std::string_view rootPath, std::string_view id, bool headOnly);
  // None of the program's own folders down to `dir` is a link.
  Status ownFolders(const std::string& dir);

  std::string localData_;
  std::once_flag moved_;
};

}  // namespace fdsa::app
