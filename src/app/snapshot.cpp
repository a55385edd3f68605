// The saved-scan record of a result: keys, the size/depth/count rules, names and JSON text.
#include "app/snapshot.h"

#include "app/snapkey.h"

#include <algorithm>
#include <array>

#include "base/civil.h"
#include "base/json_out.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/userdata.h"

namespace fdsa::app {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

void putTwo(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

std::string relKey(std::string_view root, std::string_view folder) {
  std::string r, f;
  if (platform::pathsIgnoreCase()) {
    r = lowerText(root);
    f = lowerText(folder);
  } else {
    r = root;
    f = folder;
  }
  std::string_view key = f;
  if (key.starts_with(r)) key.remove_prefix(r.size());
  // Linux roots and folders use "/", which is trimmed the same way as the backslash.
  while (!key.empty() && isSep(key.front())) key.remove_prefix(1);
  while (!key.empty() && isSep(key.back())) key.remove_suffix(1);
  return std::string(key);
}

std::string nodeKey(const Node& n) {
  // Names from the node up to (not including) the root, then joined in root-to-node order.
  std::vector<std::string_view> names;
  for (const Node* p = &n; p->Parent; p = p->Parent) names.push_back(p->Name);
  const bool fold = platform::pathsIgnoreCase();
  const char sep = fold ? '\\' : '/';
  std::string key;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!key.empty()) key += sep;
    if (fold)
      appendLower(key, *it);
    else
      key += *it;
  }
  return key;
}

snapshot makeSnapshot(const Result& r) {
  snapshot s;
  s.Tool = snapTool;
  s.Version = FDSA_VERSION;
  s.Root = r.RootPath;
  s.Time = rfc3339Local(r.Started, platform::utcOffsetSeconds);
  s.started = r.Started;
  if (!r.Root) return s;
  s.Size = r.Root->Size;
  s.Alloc = r.Root->Alloc;
  s.Files = r.Root->Files;
  s.Dirs = r.Root->Dirs;

  // Depth-first with an explicit stack: a tree from disk may be deeper than any call stack.
  struct Item {
    const Node* node;
    int depth;
  };
  // Every folder may pass the size rule: one allocation up front rather than growing through
  // a million entries.
  std::vector<const Node*> kept;
  kept.reserve(static_cast<size_t>(std::max<int64_t>(r.Root->Dirs, 0)) + 1);
  std::vector<Item> stack{{r.Root, 0}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    if (it.depth > 0 && it.node->Size < snapMinFolderSize) continue;  // and all below it
    kept.push_back(it.node);
    if (it.depth >= snapMaxDepth) continue;
    // Pushed in reverse so that children come off the stack in stored order.
    for (auto c = it.node->Children.rbegin(); c != it.node->Children.rend(); ++c)
      stack.push_back({*c, it.depth + 1});
  }
  if (kept.size() > snapMaxEntries) {
    auto bigger = [](const Node* a, const Node* b) { return a->Size > b->Size; };
    std::nth_element(kept.begin() + 1, kept.begin() + snapMaxEntries, kept.end(), bigger);
    kept.resize(snapMaxEntries);
    std::sort(kept.begin() + 1, kept.end(), bigger);
  }
  s.Folders.reserve(kept.size());
  for (const Node* n : kept)
    s.Folders.insert_or_assign(nodeKey(*n), SnapFolder{n->Size, n->Alloc, n->Files});
  return s;
}

std::string snapFileName(std::chrono::system_clock::time_point t, int n) {
  const int64_t secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  const CivilTime lt = localTime(secs, platform::utcOffsetSeconds);
  // The second, from the same local moment.
  int64_t sec = (secs + platform::utcOffsetSeconds(secs)) % 60;
  if (sec < 0) sec += 60;
  std::string name = std::to_string(lt.year);
  while (name.size() < 4) name.insert(name.begin(), '0');
  putTwo(name, lt.month);
  putTwo(name, lt.day);
  name += '-';
  putTwo(name, lt.hour);
  putTwo(name, lt.minute);
  putTwo(name, static_cast<unsigned>(sec));
  if (n > 1) {
    name += '_';
    putTwo(name, static_cast<unsigned>(n));
  }
  name += snapSuffix;
  return name;
}

bool validSnapID(std::string_view id) {
  return id.find_first_of("/\\:") == std::string_view::npos && id.ends_with(snapSuffix) &&
         id.find('\0') == std::string_view::npos;
}

SnapInfo snapInfo(const snapshot& s, std::string id) {
  SnapInfo info;
  info.ID = std::move(id);
  info.When = shortTime(localTime(s.started, platform::utcOffsetSeconds));
  info.Size = s.Size;
  info.Alloc = s.Alloc;
  info.Files = s.Files;
  return info;
}

std::string snapshotJSON(const snapshot& s) {
  // Names on disk need not be UTF-8: snapText writes them so that they read back as they were.
  auto text = [](std::string_view v) { return jsonString(snapText(v)); };
  std::string out;
  out.reserve(256 + s.Folders.size() * 64);
  out += "{\"Tool\":" + text(s.Tool) + ",\"Version\":" + text(s.Version) + ",\"Root\":" + text(s.Root) +
         ",\"Time\":" + text(s.Time) + ",\"Size\":" + std::to_string(s.Size) +
         ",\"Alloc\":" + std::to_string(s.Alloc) + ",\"Files\":" + std::to_string(s.Files) +
         ",\"Dirs\":" + std::to_string(s.Dirs) + ",\"Folders\":{";
  bool first = true;
  for (const auto& [key, f] : s.Folders) {
    if (!first) out += ',';
    first = false;
    out += text(key);
    out += ":[";
    out += std::to_string(f.Size);
    out += ',';
    out += std::to_string(f.Alloc);
    out += ',';
    out += std::to_string(f.Files);
    out += ']';
  }
  out += "}}\n";
  return out;
}

}  // namespace fdsa::app
