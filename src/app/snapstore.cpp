// Saved scans on disk: the scans folder, one folder per root, writing, pruning, listing, loading.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/snapgzip.h"
#include "app/snapshot.h"
#include "platform/files.h"
#include "platform/hash.h"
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

std::string randomTag() {
  std::random_device rd;
  std::uniform_int_distribution<uint32_t> pick;
  char buf[9];
  const uint32_t v = pick(rd);
  for (int i = 0; i < 8; ++i) buf[i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  buf[8] = 0;
  return buf;
}

Status writeAll(const std::string& path, std::string_view bytes) {
  auto f = platform::createFile(path);
  if (!f) return std::unexpected(f.error());
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), *f);
  const int flushErr = std::fflush(*f);
  const int errnoAfter = errno;
  const int closeErr = std::fclose(*f);
  if (n != bytes.size() || flushErr != 0 || closeErr != 0)
    return std::unexpected(platform::ioError(errnoAfter ? errnoAfter : errno));
  return {};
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

Expected<std::string> SnapStore::dirOf(std::string_view rootPath) {
  auto clean = platform::absPath(rootPath);
  if (!clean) return std::unexpected(clean.error());
  // A trailing separator is not part of the folder's name (Windows' full-path call keeps it),
  // except in a drive's root.
  std::string& c = *clean;
  while (c.size() > 1 && (c.back() == '\\' || c.back() == '/') && c[c.size() - 2] != ':') c.pop_back();
  const std::string key = platform::pathsIgnoreCase() ? lowerText(c) : c;
  auto sum = platform::sha256Of(std::as_bytes(std::span(key.data(), key.size())));
  if (!sum) return std::unexpected(sum.error());
  std::string hex;
  for (size_t i = 0; i < 6; ++i) {
    hex += "0123456789abcdef"[(*sum)[i] >> 4];
    hex += "0123456789abcdef"[(*sum)[i] & 15];
  }
  return join(base(), hex);
}

Expected<std::string> SnapStore::save(const Result& r) {
  auto dir = dirOf(r.RootPath);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::create_directories(native(*dir), ec);
  if (ec) return std::unexpected(fsError("cannot create " + *dir, ec));

  auto gz = gzipText(snapshotJSON(makeSnapshot(r)));
  if (!gz) return std::unexpected(gz.error());

  // Written beside its final name and renamed into place, so that a crash or a full disk never
  // leaves half a saved scan under a name that lists.
  const std::string id = snapFileName(r.Started);
  const std::string path = join(*dir, id);
  const std::string temp = path + ".tmp-" + randomTag();
  if (auto st = writeAll(temp, *gz); !st) {
    fs::remove(native(temp), ec);
    return std::unexpected(Error::wrap("cannot write " + path, st.error()));
  }
  fs::rename(native(temp), native(path), ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(native(temp), ignored);
    return std::unexpected(fsError("cannot write " + path, ec));
  }

  if (auto ids = listIDs(r.RootPath)) {
    for (size_t i = 0; i + snapKeepPerRoot < ids->size(); ++i) fs::remove(native(join(*dir, (*ids)[i])), ec);
  }
  return id;
}

Expected<std::vector<std::string>> SnapStore::listIDs(std::string_view rootPath) {
  auto dir = dirOf(rootPath);
  if (!dir) return std::unexpected(dir.error());
  std::vector<std::string> ids;
  std::error_code ec;
  const fs::path where = native(*dir);
  if (!fs::exists(where, ec)) return ids;
  fs::directory_iterator it(where, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = utf8Of(it->path().filename());
    std::error_code typeErr;
    if (name.ends_with(snapSuffix) && !it->is_directory(typeErr)) ids.push_back(std::move(name));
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
    if (auto s = load(rootPath, *it)) out.push_back(snapInfo(**s, *it));
  }
  return out;
}

Expected<std::shared_ptr<const snapshot>> SnapStore::load(std::string_view rootPath, std::string_view id) {
  if (!validSnapID(id)) return fail("bad saved scan name");
  auto dir = dirOf(rootPath);
  if (!dir) return std::unexpected(dir.error());
  const std::string context = "cannot read saved scan " + std::string(id);
  auto text = gunzipFile(join(*dir, id), snapMaxText);
  if (!text) return std::unexpected(Error::wrap(context, text.error()));
  auto s = parseSnapshot(*text);
  if (!s) return std::unexpected(Error::wrap(context, s.error()));
  return std::make_shared<const snapshot>(std::move(*s));
}

Status SnapStore::forgetAll() {
  const std::string where = base();
  std::error_code ec;
  fs::remove_all(native(where), ec);
  if (ec) return std::unexpected(fsError("cannot remove " + where, ec));
  return {};
}

}  // namespace fdsa::app
