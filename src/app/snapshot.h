#pragma once
// Saved scans: a compact summary of each remembered scan (totals and the larger folders), kept as
// gzip JSON under the user's local data folder, one folder per scanned root, so that a later scan
// of the same root can show what grew.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "scan/model.h"

namespace fdsa::app {

inline constexpr std::string_view snapTool = "Ferncove Disk Space Analyzer";
inline constexpr std::string_view snapSuffix = ".json.gz";
inline constexpr size_t snapKeepPerRoot = 20;       // saved scans kept per root folder
inline constexpr int64_t snapMinFolderSize = 1 << 20;  // smaller folders below the root are left out
inline constexpr int snapMaxDepth = 8;              // deepest folder with an entry
inline constexpr size_t snapMaxEntries = 50000;     // the root and the largest others
// A saved scan decompresses to at most this many bytes; anything larger is not one of ours.
inline constexpr size_t snapMaxText = size_t{64} << 20;
// Listing reads this much of each: the fields before "Folders", whatever the root path's length.
inline constexpr size_t snapHeadText = size_t{256} << 10;
// Saved scans of one root started within one second: the first name, then _02 to _99.
inline constexpr int snapSameSecond = 99;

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

// The saved-scan record of a result: totals, and the folders the size/depth/count rules keep.
snapshot makeSnapshot(const Result& r);

// The file name a scan started at `t` gets: local "YYYYMMDD-HHMMSS.json.gz"; the `n`th (2 to 99)
// of one second "YYYYMMDD-HHMMSS_NN.json.gz", which sorts after the first and before the next
// second.
std::string snapFileName(std::chrono::system_clock::time_point t, int n = 1);

// Whether an identifier handed in may name a saved scan (no separators, no drive colon, the
// right ending). Failing ones get "bad saved scan name".
bool validSnapID(std::string_view id);

// The JSON text of a saved scan, a line feed at its end.
std::string snapshotJSON(const snapshot& s);

// Decodes a saved scan from its JSON text; any other shape fails with a clear text.
Expected<snapshot> parseSnapshot(std::string_view json);
// Only the fields before "Folders" (where the writer puts them all): enough to list the saved
// scan, from the first bytes of its text. `Folders` stays empty.
Expected<snapshot> parseSnapshotHead(std::string_view json);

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

  // Writes the result's saved scan (temporary file, then rename), prunes the root folder to the
  // newest 20 and returns the identifier (the file name).
  Expected<std::string> save(const Result& r);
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
