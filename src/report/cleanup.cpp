#include "report/cleanup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <unordered_set>

#include "base/saturate.h"
#include "platform/files.h"
#include "scan/category.h"
#include "scan/files.h"
#include "scan/stats.h"
#include "platform/text.h"

namespace fdsa {

namespace {

bool isOldCategory(std::string_view cat) {
  return std::find(cleanupOldCategories.begin(), cleanupOldCategories.end(), cat) != cleanupOldCategories.end();
}

// The category a file of the largest-files list was counted under.
std::string_view categoryOfPath(std::string_view path) {
  return categoryOfKey(extOf(platform::baseName(path)));
}

// Suggestions in the order they were first created; each ID at most once.
class Board {
 public:
  Suggestion& take(std::string_view id, std::string_view title, std::string_view why, std::string_view how) {
    for (Suggestion& s : list_)
      if (s.ID == id) return s;
    Suggestion& s = list_.emplace_back();
    s.ID = id, s.Title = title, s.Why = why, s.How = how;
    return s;
  }
  Suggestion& take(const CleanupRule& rule) { return take(rule.id, rule.title, rule.why, rule.how); }
  std::vector<Suggestion>& list() { return list_; }

 private:
  std::vector<Suggestion> list_;
};

// Folders matched by the rules, without entering matched folders; parent before children and
// without recursion, since a tree read from a damaged disk may be arbitrarily deep. Each matched
// folder is added to `taken` beside its rule's index, and the outermost package-managed folders
// to `managed`.
using Taken = std::vector<std::pair<size_t, const Node*>>;
void walkFolders(const Result& r, const CleanupRules& rules, Board& board, Taken& taken,
                 std::vector<const Node*>& managed) {
  if (!r.Root) return;
  std::vector<std::vector<const Node*>> matched(rules.folders.size());
  struct Visit {
    const Node* n;
    size_t lowLen;  // length of the parent's lower-cased path
    bool inManaged;  // below a package-managed folder
  };
  std::vector<Visit> stack{{r.Root, 0, false}};
  std::string low, name;
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    name.clear();
    if (v.n == r.Root) {
      // The root's Name is the whole root path; its own name is the path's last element.
      low = lowerText(v.n->Name);
      appendLower(name, platform::baseName(v.n->Name));
    } else {
      low.resize(v.lowLen);
      appendLower(name, v.n->Name);
      platform::appendPath(low, name);
    }
    bool hit = false;
    for (size_t i = 0; i < rules.folders.size() && !hit; ++i) {
      if (!rules.folders[i].matches(low, name)) continue;
      Suggestion& s = board.take(rules.folders[i]);
      s.Size += v.n->Size;
      s.Alloc += v.n->Alloc;
      s.Files += v.n->Files;
      matched[i].push_back(v.n);
      hit = true;
    }
    if (hit) continue;
    // Rule folders inside a managed place (a temp folder under Windows) are still looked for.
    const bool inManaged = v.inManaged || (rules.managed && rules.managed(low));
    if (inManaged && !v.inManaged) managed.push_back(v.n);
    for (auto it = v.n->Children.rbegin(); it != v.n->Children.rend(); ++it)
      stack.push_back({*it, low.size(), inManaged});
  }
  for (size_t i = 0; i < matched.size(); ++i) {
    auto& nodes = matched[i];
    if (nodes.empty()) continue;
    for (const Node* n : nodes) taken.emplace_back(i, n);
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) { return a->Size > b->Size; });
    Suggestion& s = board.take(rules.folders[i]);
    s.Places += static_cast<int64_t>(nodes.size());
    for (size_t k = 0; k < nodes.size() && k < cleanupMaxPaths; ++k) s.Paths.push_back(nodes[k]->Path());
  }
}

// Full folder paths; `within` tells whether a path lies below one of them.
using PathSet = std::unordered_set<std::string_view>;

bool within(std::string_view path, const PathSet& folders) {
  if (folders.empty()) return false;
  for (std::string_view base = platform::baseName(path); !base.empty(); base = platform::baseName(path)) {
    path.remove_suffix(base.size());  // the parent with its separator: "/" and "C:\" are stored so
    if (path.empty()) return false;
    if (folders.count(path)) return true;
    path.remove_suffix(1);
    if (folders.count(path)) return true;
  }
  return false;
}

// Memory dumps among the largest files, except those in a folder a rule matched: that folder
// counts them already.
void memoryDumps(const Result& r, const CleanupRules& rules, const PathSet& matched, Board& board) {
  if (rules.dumps.empty()) return;
  const auto rule = std::find_if(rules.folders.begin(), rules.folders.end(),
                                 [](const CleanupRule& c) { return c.id == "dumps"; });
  if (rule == rules.folders.end()) return;
  for (const FileInfo& f : r.Top) {
    const std::string low = lowerText(f.Path);
    if (std::none_of(rules.dumps.begin(), rules.dumps.end(),
                     [&](std::string_view end) { return std::string_view(low).ends_with(end); }))
      continue;
    if (within(f.Path, matched)) continue;
    Suggestion& s = board.take(*rule);
    s.PathsAreFiles = true;
    s.Size += f.Size;
    s.Alloc += f.Alloc;
    s.Files += 1;
    ++s.Places;
    if (s.Paths.size() < cleanupMaxPaths) s.Paths.push_back(f.Path);
  }
}

// The extra copies of each group of identical files: all but one of the copies that lie outside
// the listed folders (the copies inside go with their folder). A copy in a package-managed place
// is never one to remove: it is the one kept. `extra` receives every one of them.
void duplicates(const Result& r, const PathSet& listed, const PathSet& managed, Board& board, PathSet& extra) {
  if (!r.Dupes || r.Dupes->Wasted <= 0) return;
  Suggestion s;
  s.ID = "dupes", s.Title = "Duplicate files", s.Why = "Files with exactly the same contents stored more than once.";
  s.How = "See the Duplicates tab. Keep one copy of each and remove the others yourself.";
  s.PathsAreFiles = true;
  for (const DupGroup& g : r.Dupes->Groups) {
    bool kept = std::any_of(g.Files.begin(), g.Files.end(), [&](const std::string& p) { return within(p, managed); });
    for (const std::string& path : g.Files) {
      if (within(path, listed) || within(path, managed)) continue;
      if (!kept) {
        kept = true;
        continue;
      }
      extra.insert(path);
      s.Size = satAdd(s.Size, g.Size);
      s.Files += 1;
      if (s.Paths.size() < cleanupMaxPaths) s.Paths.push_back(path);
    }
  }
  if (s.Files == 0) return;
  s.Alloc = s.Size;
  s.Places = s.Files;
  board.take(s.ID, s.Title, s.Why, s.How) = std::move(s);
}

// Old disk images, archives and backups outside the listed folders and the package-managed places
// that are not extra copies of duplicates. Where the result keeps its files each one is found and
// the largest are named; otherwise the totals by category stand, less what the largest files show
// to be counted elsewhere.
void oldFiles(const Result& r, const std::unordered_set<const Node*>& skipped, const PathSet& left,
              const PathSet& extra, Board& board) {
  Suggestion& s = board.take("old", "Old disk images, archives and backups",
                             "ISO, VHD, ZIP and backup files not changed for over a year.",
                             "Move them to archive storage, or delete the ones you no longer need.");
  s.PathsAreFiles = true;
  using namespace std::chrono;
  const int64_t now = duration_cast<seconds>(r.Started.time_since_epoch()).count();
  std::vector<FileInfo> found;
  if (r.FilesKept && r.Root) {
    std::vector<const Node*> stack;
    if (!skipped.count(r.Root)) stack.push_back(r.Root);
    std::string path;
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      path.clear();
      for (const File& f : n->FileRecs) {
        if (!f.counted() || !isOldCategory(categoryName(f.category))) continue;
        if (static_cast<size_t>(ageClassOf(f.Modified, now)) < cleanupOldAge) continue;
        if (path.empty()) path = n->Path();
        std::string full = platform::joinPath(path, f.Name());
        if (extra.count(full)) continue;
        found.push_back({std::move(full), f.Size, f.Alloc, f.Modified});
      }
      for (const Node* c : n->Children)
        if (!skipped.count(c)) stack.push_back(c);
    }
  } else {
    for (const CatAge& c : r.CatAges) {
      if (!isOldCategory(c.Category)) continue;
      for (size_t k = cleanupOldAge; k < c.Age.size(); ++k) {  // "1 to 5 years" and "Over 5 years"
        s.Size += c.Age[k].Size;
        s.Alloc += c.Age[k].Alloc;
        s.Files += c.Age[k].Files;
      }
    }
    const int64_t cutoff = now - 365 * 86400;
    for (const FileInfo& f : r.Top) {
      if (f.Modified >= cutoff || !isOldCategory(categoryOfPath(f.Path))) continue;
      if (within(f.Path, left) || extra.count(f.Path)) {
        s.Size -= f.Size;
        s.Alloc -= f.Alloc;
        s.Files -= 1;
      } else if (s.Paths.size() < cleanupMaxPaths) {
        s.Paths.push_back(f.Path);
      }
    }
    s.Places = std::max<int64_t>(s.Files, static_cast<int64_t>(s.Paths.size()));
    return;
  }
  std::stable_sort(found.begin(), found.end(), [](const FileInfo& a, const FileInfo& b) { return a.Size > b.Size; });
  for (const FileInfo& f : found) {
    s.Size += f.Size;
    s.Alloc += f.Alloc;
    s.Files += 1;
    if (s.Paths.size() < cleanupMaxPaths) s.Paths.push_back(f.Path);
  }
  s.Places = s.Files;
}

}  // namespace

std::vector<Suggestion> cleanupSuggestions(const Result& r) { return cleanupSuggestions(r, cleanupRules()); }

std::vector<Suggestion> cleanupSuggestions(const Result& r, const CleanupRules& rules) {
  // Every file counts in one suggestion at most: a matched folder holds all below it, a duplicate
  // counts its copies outside the listed folders, and old files count what is left.
  Board board;
  Taken taken;
  std::vector<const Node*> managedNodes;
  walkFolders(r, rules, board, taken, managedNodes);
  std::vector<std::string> takenPaths, managedPaths;
  for (const auto& [rule, n] : taken) takenPaths.push_back(n->Path());
  for (const Node* n : managedNodes) managedPaths.push_back(n->Path());
  const PathSet matched(takenPaths.begin(), takenPaths.end());
  const PathSet managed(managedPaths.begin(), managedPaths.end());
  memoryDumps(r, rules, matched, board);
  // The folders of the suggestions that will be listed; what lies in them counts nowhere else.
  PathSet listed;
  std::unordered_set<const Node*> skipped(managedNodes.begin(), managedNodes.end());
  for (size_t i = 0; i < taken.size(); ++i) {
    if (board.take(rules.folders[taken[i].first]).Size < cleanupMinSize) continue;
    listed.insert(takenPaths[i]);
    skipped.insert(taken[i].second);
  }
  PathSet extra;
  duplicates(r, listed, managed, board, extra);
  PathSet left = listed;
  left.insert(managed.begin(), managed.end());
  oldFiles(r, skipped, left, extra, board);
  std::vector<Suggestion> out;
  for (Suggestion& s : board.list())
    if (s.Size >= cleanupMinSize) out.push_back(std::move(s));
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) { return a.Size > b.Size; });
  return out;
}

}  // namespace fdsa
