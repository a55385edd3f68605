// The saved-scan record of a result: keys, file names, and the scan file it is written as.
#include "app/snapshot.h"

#include <algorithm>
#include <array>

#include "base/civil.h"
#include "base/json_out.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/userdata.h"
#include "report/jsontext.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/output.h"
#include "scan/scanfile/writer.h"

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
  s.Folders.reserve(static_cast<size_t>(std::max<int64_t>(r.Root->Dirs, 0)) + 1);
  // An explicit stack: a tree from disk may be deeper than any call stack.
  std::vector<const Node*> stack{r.Root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    s.Folders.insert_or_assign(nodeKey(*n), SnapFolder{n->Size, n->Alloc, n->Files});
    for (const Node* c : n->Children) stack.push_back(c);
  }
  return s;
}

namespace {

// "YYYYMMDD-HHMMSS" of local time, and the number of a later saved scan of that second.
constexpr size_t stemSize = 15;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned digitsAt(std::string_view s, size_t at, size_t n) {
  unsigned v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<unsigned>(s[i] - '0');
  return v;
}

// The local time a name starts with; none for a name of another shape or an impossible date.
std::optional<CivilTime> timeOfName(std::string_view id) {
  if (id.size() < stemSize || id[8] != '-' || !allDigits(id.substr(0, 8)) || !allDigits(id.substr(9, 6)))
    return std::nullopt;
  CivilTime t;
  t.year = digitsAt(id, 0, 4);
  t.month = digitsAt(id, 4, 2);
  t.day = digitsAt(id, 6, 2);
  t.hour = digitsAt(id, 9, 2);
  t.minute = digitsAt(id, 11, 2);
  t.second = digitsAt(id, 13, 2);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60)
    return std::nullopt;
  return t;
}

bool parseCount(std::string_view s, int64_t& v) {
  if (!allDigits(s) || s.size() > 18) return false;
  v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return true;
}

}  // namespace

std::string_view snapSuffix() { return scanfile::zstdAvailable() ? zstdSnapSuffix : gzipSnapSuffix; }

std::string snapFileName(std::chrono::system_clock::time_point t, const SnapFolder& totals, int n) {
  const CivilTime lt = localTime(t, platform::utcOffsetSeconds);
  std::string name = std::to_string(lt.year);
  while (name.size() < 4) name.insert(name.begin(), '0');
  putTwo(name, lt.month);
  putTwo(name, lt.day);
  name += '-';
  putTwo(name, lt.hour);
  putTwo(name, lt.minute);
  putTwo(name, lt.second);
  if (n > 1) {
    name += '_';
    putTwo(name, static_cast<unsigned>(n));
  }
  name += '.' + std::to_string(std::max<int64_t>(totals.Size, 0)) + '-' +
          std::to_string(std::max<int64_t>(totals.Alloc, 0)) + '-' + std::to_string(std::max<int64_t>(totals.Files, 0));
  name += snapSuffix();
  return name;
}

std::optional<SnapInfo> infoOfName(std::string_view id) {
  const std::optional<CivilTime> t = timeOfName(id);
  if (!t) return std::nullopt;
  std::string_view rest = id.substr(stemSize);
  if (rest.starts_with('_')) {
    if (rest.size() < 3 || !allDigits(rest.substr(1, 2))) return std::nullopt;
    rest.remove_prefix(3);
  }
  for (std::string_view suffix : {zstdSnapSuffix, gzipSnapSuffix})
    if (rest.ends_with(suffix)) rest.remove_suffix(suffix.size());
  if (!rest.starts_with('.')) return std::nullopt;
  rest.remove_prefix(1);
  const size_t a = rest.find('-'), f = rest.rfind('-');
  if (a == std::string_view::npos || f == a) return std::nullopt;
  SnapInfo info;
  if (!parseCount(rest.substr(0, a), info.Size) || !parseCount(rest.substr(a + 1, f - a - 1), info.Alloc) ||
      !parseCount(rest.substr(f + 1), info.Files))
    return std::nullopt;
  info.ID = id;
  info.When = shortTime(*t);
  return info;
}

std::optional<int64_t> localSecondsOfName(std::string_view id) {
  const std::optional<CivilTime> t = timeOfName(id);
  if (!t) return std::nullopt;
  return daysFromCivil(t->year, t->month, t->day) * 86400 + t->hour * 3600 + t->minute * 60 + t->second;
}

bool validSnapID(std::string_view id) {
  return id.find_first_of("/\\:") == std::string_view::npos &&
         (id.ends_with(gzipSnapSuffix) || id.ends_with(zstdSnapSuffix)) && id.find('\0') == std::string_view::npos;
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

Status writeSnapshot(const Result& r, const std::string& path) {
  if (!r.Root) return fail("there is no scan to save");
  // Written on every remembered scan and read when compared: the quickest packing, which still
  // keeps a folder to about 10 bytes.
  auto out = scanfile::Output::create(path, scanfile::codecForName(path), false, true);
  if (!out) return std::unexpected(out.error());
  scanfile::Writer w(*out);
  w.begin(scanfile::headerOf(r));
  // Each folder carries its own files' figures, as a folder's files would add them: readers of the
  // format add them up to the same totals.
  auto enter = [&](const Node* n) {
    scanfile::Entry e;
    e.name = n == r.Root ? std::string_view(r.RootPath) : n->Name;
    e.asize = n->OwnSize;
    e.dsize = n->OwnAlloc;
    e.files = n->OwnFiles;
    w.enterFolder(e);
  };
  struct Open {
    const Node* node;
    size_t next;  // the next child to write
  };
  std::vector<Open> open{{r.Root, 0}};
  enter(r.Root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.node->Children.size()) {
      const Node* c = top.node->Children[top.next++];
      enter(c);
      open.push_back({c, 0});
      continue;
    }
    open.pop_back();
    w.leaveFolder();
  }
  return w.finish();
}

}  // namespace fdsa::app
