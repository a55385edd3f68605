#include "report/cleanup.h"

#include <algorithm>
#include <array>
#include <chrono>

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
// folder is added to `taken` beside its rule's index.
using Taken = std::vector<std::pair<size_t, const Node*>>;
void walkFolders(const Result& r, const CleanupRules& rules, Board& board, Taken& taken) {
  if (!r.Root) return;
  std::vector<std::vector<const Node*>> matched(rules.folders.size());
  struct Visit {
    const Node* n;
    size_t lowLen;  // length of the parent's lower-cased path
  };
  std::vector<Visit> stack{{r.Root, 0}};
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
    for (auto it = v.n->Children.rbegin(); it != v.n->Children.rend(); ++it) stack.push_back({*it, low.size()});
  }
  for (size_t i = 0; i < matched.size(); ++i) {
    auto& nodes = matched[i];
    if (nodes.empty()) continue;
    for (const Node* n : nodes) taken.emplace_back(i, n);
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node* a, const Node* b) { return a->Size > b->Size; });
    Suggestion& s = board.take(rules.folders[i]);
    for (size_t k = 0; k < nodes.size() && k < cleanupMaxPaths; ++k) s.Paths.push_back(nodes[k]->Path());
  }
}

void memoryDumps(const Result& r, const CleanupRules& rules, Board& board) {
  if (rules.dumps.empty()) return;
  const auto rule = std::find_if(rules.folders.begin(), rules.folders.end(),
                                 [](const CleanupRule& c) { return c.id == "dumps"; });
  if (rule == rules.folders.end()) return;
  for (const FileInfo& f : r.Top) {
    const std::string low = lowerText(f.Path);
    if (std::none_of(rules.dumps.begin(), rules.dumps.end(),
                     [&](std::string_view end) { return std::string_view(low).ends_with(end); }))
      continue;
    Suggestion& s = board.take(*rule);
    s.PathsAreFiles = true;
    s.Size += f.Size;
    s.Alloc += f.Alloc;
    s.Files += 1;
    s.Paths.push_back(f.Path);
  }
}

void duplicates(const Result& r, Board& board) {
  if (!r.Dupes || r.Dupes->Wasted <= 0) return;
  const DupResult& d = *r.Dupes;
  Suggestion& s = board.take("dupes", "Duplicate files", "Files with exactly the same contents stored more than once.",
                             "See the Duplicates tab. Keep one copy of each and remove the others yourself.");
  s.PathsAreFiles = true;
  s.Size = d.Wasted;
  s.Alloc = d.Wasted;
  s.Files = d.Files - static_cast<int64_t>(d.Groups.size());
  for (size_t g = 0; g < d.Groups.size() && g < cleanupMaxPaths; ++g)
    for (size_t k = 1; k < d.Groups[g].Files.size(); ++k) s.Paths.push_back(d.Groups[g].Files[k]);
}

// Old files that lie in folders another suggestion already counts, where the result keeps its
// files; without them the old totals cannot be told apart by place.
void leaveOutTaken(const Result& r, const std::vector<const Node*>& taken, Suggestion& s) {
  if (!r.FilesKept) return;
  using namespace std::chrono;
  const int64_t now = duration_cast<seconds>(r.Started.time_since_epoch()).count();
  std::vector<const Node*> stack = taken;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const File& f : n->FileRecs) {
      if (!f.counted() || !isOldCategory(categoryName(f.category))) continue;
      if (static_cast<size_t>(ageClassOf(f.Modified, now)) < cleanupOldAge) continue;
      s.Size -= f.Size;
      s.Alloc -= f.Alloc;
      s.Files -= 1;
    }
    stack.insert(stack.end(), n->Children.begin(), n->Children.end());
  }
}

void oldFiles(const Result& r, const std::vector<const Node*>& taken, Board& board) {
  Suggestion& s = board.take("old", "Old disk images, archives and backups",
                             "ISO, VHD, ZIP and backup files not changed for over a year.",
                             "Move them to archive storage, or delete the ones you no longer need.");
  s.PathsAreFiles = true;
  for (const CatAge& c : r.CatAges) {
    if (!isOldCategory(c.Category)) continue;
    for (size_t k = cleanupOldAge; k < c.Age.size(); ++k) {  // "1 to 5 years" and "Over 5 years"
      s.Size += c.Age[k].Size;
      s.Alloc += c.Age[k].Alloc;
      s.Files += c.Age[k].Files;
    }
  }
  leaveOutTaken(r, taken, s);
  using namespace std::chrono;
  const int64_t cutoff = duration_cast<seconds>(r.Started.time_since_epoch()).count() - 365 * 86400;
  for (const FileInfo& f : r.Top) {
    if (s.Paths.size() >= cleanupMaxPaths) break;
    if (f.Modified < cutoff && isOldCategory(categoryOfPath(f.Path))) s.Paths.push_back(f.Path);
  }
}

}  // namespace

std::vector<Suggestion> cleanupSuggestions(const Result& r) { return cleanupSuggestions(r, cleanupRules()); }

std::vector<Suggestion> cleanupSuggestions(const Result& r, const CleanupRules& rules) {
  Board board;
  Taken taken;
  walkFolders(r, rules, board, taken);
  memoryDumps(r, rules, board);
  // The folders of the suggestions that will be listed; what lies in them is not old files too.
  std::vector<const Node*> listed;
  for (const auto& [rule, n] : taken)
    if (board.take(rules.folders[rule]).Size >= cleanupMinSize) listed.push_back(n);
  duplicates(r, board);
  oldFiles(r, listed, board);
  std::vector<Suggestion> out;
  for (Suggestion& s : board.list())
    if (s.Size >= cleanupMinSize) out.push_back(std::move(s));
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) { return a.Size > b.Size; });
  return out;
}

}  // namespace fdsa
