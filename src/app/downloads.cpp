/*
 * Keeps exports in a private temporary folder made on first use, and hands each out once by a
 * random identifier. addFile holds mu_ only to get the folder and to register the file, so a slow
 * writer never blocks take. Past maxWaiting the oldest entry is dropped and its file removed. take
 * gives a file to its caller, and the destructor removes what is left.
 */
#include "app/downloads.h"

#include <filesystem>
#include <system_error>

#include "app/save_file.h"
#include "platform/files.h"
#include "platform/newfile.h"

namespace fdsa::app {

namespace fs = std::filesystem;

Downloads::~Downloads() {
  for (const auto& w : waiting_) (void)platform::removeFile(w.second.path);
  if (!folder_.empty()) {
    std::error_code ec;
    // fs::remove deletes only an empty folder, so the folder stays while a taken file is still in
    // it; the error is ignored.
    fs::remove(fs::path(std::u8string(reinterpret_cast<const char8_t*>(folder_.data()), folder_.size())), ec);
  }
}

// The caller holds mu_. Once made, the folder is kept; a failure is not kept, so the next call
// tries again.
Expected<std::string> Downloads::folder() {
  if (!folder_.empty()) return folder_;
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return fail("no folder for temporary files: " + ec.message());
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path dir = tmp / ("fdsa-downloads-" + platform::randomTag() + platform::randomTag());
    // create_directory returns false with no error when the name already exists, so another random
    // name is tried.
    if (!fs::create_directory(dir, ec)) {
      if (ec) return fail("cannot make a folder for the download: " + ec.message());
      continue;  // taken
    }
    // Nothing is in it yet: from here on only this user can look inside.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // A folder that cannot be made private is removed rather than used.
    if (ec) {
      fs::remove(dir, ec);
      return fail("cannot make a private folder for the download: " + ec.message());
    }
    const std::u8string u = dir.u8string();
    folder_.assign(reinterpret_cast<const char*>(u.data()), u.size());
    return folder_;
  }
  return fail("cannot make a folder for the download: every name tried was taken");
}

Expected<std::string> Downloads::add(std::string name, std::string type, FnRef<Status(OutFile&)> write) {
  return addFile(std::move(name), std::move(type), "", [&](const std::string& path) -> Status {
    auto f = OutFile::createNew(path);
    if (!f) return std::unexpected(f.error());
    return write(*f);
  });
}

Expected<std::string> Downloads::addFile(std::string name, std::string type, std::string_view suffix,
                                         FnRef<Status(const std::string&)> write) {
  // The identifier is also the file's name under the folder.
  std::string id = platform::randomTag() + platform::randomTag();
  std::string path;
  {
    std::lock_guard lock(mu_);
    Expected<std::string> dir = folder();
    if (!dir) return std::unexpected(dir.error());
    path = platform::joinPath(*dir, id);
  }
  path += suffix;
  // A failed writer's partial file is removed and no entry is made.
  if (Status st = write(path); !st) {
    (void)platform::removeFile(path);
    return std::unexpected(Error::wrap("cannot prepare the download", st.error()));
  }
  std::optional<DownloadFile> dropped;
  {
    std::lock_guard lock(mu_);
    // With 8 files waiting, a ninth add drops the oldest; its file is removed after the lock is
    // released.
    if (waiting_.size() >= maxWaiting) {
      dropped = std::move(waiting_.front().second);
      waiting_.erase(waiting_.begin());
    }
    waiting_.push_back({id, DownloadFile{std::move(path), std::move(name), std::move(type)}});
  }
  if (dropped) (void)platform::removeFile(dropped->path);
  return id;
}

// Searches at most maxWaiting entries; an unknown or already taken id gives nullopt.
std::optional<DownloadFile> Downloads::take(std::string_view id) {
  std::lock_guard lock(mu_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->first != id) continue;
    DownloadFile d = std::move(it->second);
    waiting_.erase(it);
    return d;
  }
  return std::nullopt;
}

}  // namespace fdsa::app
