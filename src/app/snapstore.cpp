// Saved scans on disk: the scans folder, one folder per root, writing, thinning, listing, loading.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <system_error>

#include "app/snapshot.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/newfile.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/userdata.h"

namespace fdsa::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view programFolder = "Ferncove Disk Space Analyzer";
constexpr std::string_view olderProgramFolder = "Ferncove Scan";
constexpr std::string_view scansFolder = "Scans";

// The program's UTF-8 path text as a std::filesystem path (UTF-16 on Windows, bytes elsewhere).
fs::path native(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}

// An empty folder means "relative to the working folder": the name alone.
std::string join(std::string_view dir, std::string_view name) {
  return dir.empty() ? std::string(name) : platform::joinPath(dir, name);
}

Error fsError(std::string context, const std::error_code& ec) {
  std::string why = ec.message();
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return Error::wrap(std::move(context), Error(std::move(why), ec.value()));
}

// A link where the program expects its own folder is never followed: it could lead anywhere.
Status notALink(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(native(path), ec);
  if (fs::is_symlink(st)) return fail(path + " is a link, which saved scans never follow");
  return {};
}

// Now as seconds of the local calendar, as the names count.
int64_t nowLocalSeconds() {
  const int64_t secs = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
  return secs + platform::utcOffsetSeconds(secs);
}

// Leftovers of a save that was killed midway, older than any save that may still be running.
void pruneTemporaries(const std::string& dir) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(native(dir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = utf8Of(it->path().filename());
    if (name.find(".tmp-") == std::string::npos) continue;
    std::error_code statErr;
    const fs::file_status st = it->symlink_status(statErr);
    if (statErr || !fs::is_regular_file(st)) continue;
    const auto written = fs::last_write_time(it->path(), statErr);
    if (!statErr && now - written > std::chrono::hours(1)) fs::remove(it->path(), statErr);
  }
}

}  // namespace

SnapStore::SnapStore(std::string localData) : localData_(std::move(localData)) {}
SnapStore::SnapStore() : SnapStore(platform::localDataFolder()) {}

std::string SnapStore::base() {
  const std::string program = join(localData_, programFolder);
  std::call_once(moved_, [&] {
    // Saved scans of the program's older name move over once; any failure leaves them where they are.
    std::error_code ec;
    const fs::path older = native(join(localData_, olderProgramFolder));
    if (!fs::exists(native(program), ec) && !ec && fs::is_directory(older, ec))
      fs::rename(older, native(program), ec);
  });
  return join(program, scansFolder);
}

namespace {

// The root path as its saved scans know it: absolute, cleaned, no trailing separator, and in
// lower case where paths ignore case.
Expected<std::string> rootKey(std::string_view rootPath) {
  auto clean = platform::absPath(rootPath);
  if (!clean) return std::unexpected(clean.error());
  // A trailing separator is not part of the folder's name (Windows' full-path call keeps it),
  // except in a drive's root.
  std::string& c = *clean;
  while (c.size() > 1 && (c.back() == '\\' || c.back() == '/') && c[c.size() - 2] != ':') c.pop_back();
  return platform::pathsIgnoreCase() ? lowerText(c) : c;
}

}  // namespace

Expected<std::string> SnapStore::dirOf(std::string_view rootPath) {
  auto rooted = rootKey(rootPath);
  if (!rooted) return std::unexpected(rooted.error());
  const std::string& key = *rooted;
  auto sum = platform::sha256Of(std::as_bytes(std::span(key.data(), key.size())));
  if (!sum) return std::unexpected(sum.error());
  std::string hex;
  for (size_t i = 0; i < 6; ++i) {
    hex += "0123456789abcdef"[(*sum)[i] >> 4];
    hex += "0123456789abcdef"[(*sum)[i] & 15];
  }
  return join(base(), hex);
}

Status SnapStore::ownFolders(const std::string& dir) {
  for (const std::string& p : {join(localData_, programFolder), base(), dir})
    if (Status st = notALink(p); !st) return st;
  return {};
}

Expected<Retention> SnapStore::retention() {
  const std::string path = join(join(localData_, programFolder), settingsFileName);
  std::error_code ec;
  if (!fs::exists(native(path), ec)) return Retention{};
  if (Status st = notALink(path); !st) return std::unexpected(st.error());
  auto f = platform::openForHash(path);
  if (!f) return std::unexpected(Error::wrap("cannot read " + path, f.error()));
  // A few lines: the whole file in one read of a buffer larger than any settings file.
  std::string text(size_t{1} << 16, '\0');
  auto got = f->read(std::as_writable_bytes(std::span(text)));
  if (!got) return std::unexpected(Error::wrap("cannot read " + path, got.error()));
  if (*got == text.size()) return fail("cannot read " + path + ": larger than a settings file");
  text.resize(*got);
  auto keep = parseRetention(text);
  if (!keep) return std::unexpected(Error::wrap(path, keep.error()));
  return keep;
}

Expected<std::string> SnapStore::save(const Result& r) {
  if (!r.Root) return fail("there is no scan to save");
  if (r.Cancelled) return fail("a stopped scan is not saved: its totals are incomplete");
  if (!r.StartedKnown) return fail("the scan does not say when it was made, and saved scans are kept by date");
  auto keep = retention();
  if (!keep) return std::unexpected(keep.error());
  auto dir = dirOf(r.RootPath);
  if (!dir) return std::unexpected(dir.error());
  if (Status st = ownFolders(*dir); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::create_directories(native(*dir), ec);
  if (ec) return std::unexpected(fsError("cannot create " + *dir, ec));
  if (Status st = ownFolders(*dir); !st) return std::unexpected(st.error());
  pruneTemporaries(*dir);

  auto ids = listIDs(r.RootPath);
  if (!ids) return std::unexpected(ids.error());
  // Never over another saved scan: a second scan within the same second gets the next number.
  // Names of one second differ in their totals too, so they are told apart by their time part.
  const SnapFolder totals{r.Root->Size, r.Root->Alloc, r.Root->Files};
  auto timePart = [](std::string_view id) { return id.substr(0, id.find('.')); };
  std::string id;
  for (int n = 1; id.empty(); ++n) {
    const std::string first = snapFileName(r.Started, totals, 1);
    if (n > snapSameSecond) return fail("cannot write " + join(*dir, first) + ": too many saved scans in one second");
    const std::string candidate = snapFileName(r.Started, totals, n);
    if (std::ranges::any_of(*ids, [&](const std::string& x) { return timePart(x) == timePart(candidate); })) continue;
    Status st = writeSnapshot(r, join(*dir, candidate));
    if (st) {
      id = candidate;
    } else if (!platform::taken(st.error())) {
      return std::unexpected(st.error());
    }
  }

  // Thinning: by the times the names tell, the scan just saved always kept.
  if (auto all = listIDs(r.RootPath)) {
    std::vector<int64_t> times;
    std::vector<std::string> dated;
    for (std::string& x : *all) {
      if (x == id) continue;
      if (auto t = localSecondsOfName(x)) {
        times.push_back(*t);
        dated.push_back(std::move(x));
      }
    }
    const int64_t now = *localSecondsOfName(id);
    for (size_t i : thinned(times, std::max(now, nowLocalSeconds()), *keep)) fs::remove(native(join(*dir, dated[i])), ec);
  }
  return id;
}

Expected<std::vector<std::string>> SnapStore::listIDs(std::string_view rootPath) {
  auto dir = dirOf(rootPath);
  if (!dir) return std::unexpected(dir.error());
  if (Status st = ownFolders(*dir); !st) return std::unexpected(st.error());
  std::vector<std::string> ids;
  std::error_code ec;
  const fs::path where = native(*dir);
  if (!fs::exists(where, ec)) return ids;
  fs::directory_iterator it(where, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = utf8Of(it->path().filename());
    std::error_code typeErr;
    // Files only: a link among them could lead out of the scans folder.
    if (validSnapID(name) && fs::is_regular_file(it->symlink_status(typeErr)))
      ids.push_back(std::move(name));
  }
  if (ec) return std::unexpected(fsError("cannot read " + *dir, ec));
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<SnapInfo> SnapStore::list(std::string_view rootPath, std::string_view skipID) {
  std::vector<SnapInfo> out;
  auto ids = listIDs(rootPath);
  if (!ids) return out;
  for (auto it = ids->rbegin(); it != ids->rend(); ++it) {
    if (*it == skipID) continue;
    // Today's names tell what the list shows; those of the earlier format are read to "Folders".
    if (std::optional<SnapInfo> named = infoOfName(*it)) out.push_back(std::move(*named));
    else if (auto s = read(rootPath, *it, true)) out.push_back(snapInfo(*s, *it));
  }
  return out;
}

Expected<snapshot> SnapStore::read(std::string_view rootPath, std::string_view id, bool headOnly) {
  if (!validSnapID(id)) return fail("bad saved scan name");
  auto dir = dirOf(rootPath);
  if (!dir) return std::unexpected(dir.error());
  const std::string context = "cannot read saved scan " + std::string(id);
  const std::string path = join(*dir, id);
  if (Status st = ownFolders(*dir); !st) return std::unexpected(Error::wrap(context, st.error()));
  if (Status st = notALink(path); !st) return std::unexpected(Error::wrap(context, st.error()));
  auto s = readSnapshot(path, headOnly);
  if (!s) return std::unexpected(Error::wrap(context, Error::wrap("bad saved scan", s.error())));
  // Only a saved scan of this very folder compares with it (its folder name is a short digest).
  auto savedRoot = rootKey(s->Root);
  auto thisRoot = rootKey(rootPath);
  if (!savedRoot || !thisRoot || *savedRoot != *thisRoot)
    return std::unexpected(Error::wrap(context, Error("bad saved scan: it is of another folder")));
  return s;
}

Expected<std::shared_ptr<const snapshot>> SnapStore::load(std::string_view rootPath, std::string_view id) {
  auto s = read(rootPath, id, false);
  if (!s) return std::unexpected(s.error());
  return std::make_shared<const snapshot>(std::move(*s));
}

Status SnapStore::forgetAll() {
  const std::string where = base();
  if (Status st = ownFolders(where); !st) return std::unexpected(Error::wrap("cannot remove " + where, st.error()));
  std::error_code ec;
  fs::remove_all(native(where), ec);
  if (ec) return std::unexpected(fsError("cannot remove " + where, ec));
  return {};
}

}  // namespace fdsa::app
