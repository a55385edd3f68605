#pragma once
// The result of one scan: a tree of folders with rolled-up counters, and the lists beside it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "scan/dupes.h"
#include "base/error.h"
#include "scan/files.h"
#include "scan/stats.h"

namespace fdsa {

struct Progress;
class Exclusions;

// What became of a folder: read, or why it was not (or only partly) read.
enum class FolderState : uint8_t {
  Read,
  Link,        // a symbolic link, junction or mount point: counted, never followed
  Cloud,       // online-only: listing it would download it
  Cancelled,   // the scan stopped before it was read
  Unreadable,  // its listing failed; Node::Reason holds the system's words
  Excluded,    // left out on purpose; Node::Reason says why when not by a pattern
};

// The state in words, as the console, the reports, scan files and the page show it: empty when
// read, else "link", "cloud", "cancelled", the listing error ("unreadable" when unknown),
// "excluded" or "excluded: " and the reason.
std::string stateText(FolderState s, std::string_view reason);

// One folder. Nodes and their names live in the result's arenas; files are counted, and kept
// where the scan was asked to.
struct Node {
  std::string_view Name;
  Node* Parent = nullptr;
  std::span<Node*> Children;
  std::span<File> FileRecs;  // its files, largest first, when files are kept
  int64_t OwnSize = 0;
  int64_t OwnAlloc = 0;
  int64_t OwnFiles = 0;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
  int64_t Dirs = 0;
  int64_t Newest = 0;
  FolderState State = FolderState::Read;
  std::string_view Reason;  // beside Unreadable and Excluded: the error, what excluded it

  // Used while walking only.
  Node* group = nullptr;
  std::atomic<int64_t> liveSize{0};
  std::atomic<int64_t> liveFiles{0};

  std::string Path() const;
  std::string StateText() const { return stateText(State, Reason); }
  void finish();
};

// The identity of a kept file with several names (a hard link where the listing gives its link
// count), which scan files record so that every reader counts it once. Only such files have one:
// an ordinary file costs nothing here.
struct LinkedFile {
  const Node* Folder = nullptr;
  std::string_view Name;  // the kept record's name, in the result's arenas
  uint64_t Device = 0;
  uint64_t ID = 0;
  uint32_t Names = 0;  // the link count; 0 when unknown
};

// Folder, then name: the order of Result::LinkedFiles.
inline bool linkedOrder(const LinkedFile& a, const LinkedFile& b) {
  if (a.Folder != b.Folder) return std::less<const Node*>()(a.Folder, b.Folder);
  return a.Name < b.Name;
}

struct FileInfo {
  std::string Path;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Modified = 0;
};

struct ScanError {
  std::string Path;
  std::string Err;
  bool operator==(const ScanError&) const = default;
};

struct Count {
  int64_t Files = 0;
  int64_t Size = 0;
};

// What exclusion patterns left out: folders not read (each a node marked "excluded") and files
// not counted.
struct ExclusionCount {
  int64_t Folders = 0;
  int64_t Files = 0;
};

enum Method : int { MethodAuto = 0, MethodWalk = 1, MethodMFT = 2 };

struct Options {
  Method method = MethodAuto;
  int Workers = 0;
  int TopN = 0;
  bool Owners = false;
  bool Duplicates = false;
  int64_t DupMinSize = 0;
  bool KeepFiles = false;  // keep a record of every file in the result
  std::shared_ptr<const Exclusions> Exclude;  // entries left out of the scan; none when null
  std::function<void(Progress)> Progress;
  std::chrono::nanoseconds ProgressEvery{0};
};

struct Result {
  Node* Root = nullptr;
  std::string RootPath;
  std::string FileSystem;
  bool HardLinkCheck = false;
  bool FastScan = false;
  bool Elevated = false;
  bool Cancelled = false;
  std::chrono::system_clock::time_point Started;
  bool StartedKnown = true;  // false for a scan file that does not say when it was made
  std::chrono::nanoseconds Elapsed{0};
  std::vector<FileInfo> Top;
  std::vector<ExtStat> Exts;
  std::vector<CatStat> Categories;
  std::vector<AgeBucket> Age;
  std::vector<CatAge> CatAges;  // the category-by-age table
  std::vector<OwnerStat> Owners;
  std::shared_ptr<DupResult> Dupes;
  bool FilesKept = false;
  std::vector<std::string> FileOwners;  // owner names of kept files by File::owner, the first empty
  std::vector<std::string> FileOwnerSIDs;  // the same owners by SID text
  std::vector<LinkedFile> LinkedFiles;  // kept files with several names, in linkedOrder
  Count CloudOnly;
  Count HardLinks;
  int64_t Links = 0;
  ExclusionCount Excluded;
  std::vector<ScanError> Errors;
  int64_t ErrorCount = 0;

  // Owns every node and name of the tree.
  std::vector<std::unique_ptr<Arena>> arenas;
};

// The kept files of `folder` that have several names, in name order.
std::span<const LinkedFile> linkedFilesOf(const Result& r, const Node* folder);

// The cleaned absolute form of a root folder as typed.
Expected<std::string> normalizeRoot(std::string_view root);

}  // namespace fdsa
