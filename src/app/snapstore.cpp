// Saved scans on disk: the scans folder, one folder per root, writing, pruning, listing, loading.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <system_error>

#include "app/save_file.h"
#include "app/snapgzip.h"
#include "app/snapshot.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/newfile.h"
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

Expected<std::string> SnapStore::save(const Result& r) {
  auto dir = dirOf(r.RootPath);
  if (!dir) return std::unexpected(dir.error());
  if (Status st = ownFolders(*dir); !st) return std::unexpected(st.error());
  std::error_code ec;
  fs::create_directories(native(*dir), ec);
  if (ec) return std::unexpected(fsError("cannot create " + *dir, ec));
  if (Status st = ownFolders(*dir); !st) return std::unexpected(st.error());
  pruneTemporaries(*dir);

  auto gz = gzipText(snapshotJSON(makeSnapshot(r)));
  if (!gz) return std::unexpected(gz.error());

  // Never over another saved scan: a second scan within the same second gets the next number.
  const std::string first = snapFileName(r.Started);
  std::string id;
  for (int n = 1; id.empty(); ++n) {
    if (n > snapSameSecond) return fail("cannot write " + join(*dir, first) + ": too many saved scans in one second");
    const std::string candidate = n == 1 ? first : snapFileName(r.Started, n);
    Status st = saveFile(join(*dir, candidate), false, [&](OutFile& f) {
      f.write(*gz);
      return f.close();
    });
    if (st) {
      id = candidate;
    } else if (!platform::taken(st.error())) {
      return std::unexpected(st.error());
    }
  }

  if (auto ids = listIDs(r.RootPath)) {
    for (size_t i = 0; i + snapKeepPerRoot < ids->size(); ++i) fs::remove(native(join(*dir, (*ids)[i])), ec);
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
    if (name.ends_with(snapSuffix) && fs::is_regular_file(it->symlink_status(typeErr)))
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
    if (auto s = read(rootPath, *it, true)) out.push_back(snapInfo(*s, *it));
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
  auto text = headOnly ? gunzipHead(path, snapHeadText) : gunzipFile(path, snapMaxText);
  if (!text) return std::unexpected(Error::wrap(context, text.error()));
  auto s = headOnly ? parseSnapshotHead(*text) : parseSnapshot(*text);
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
