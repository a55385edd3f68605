/*
 * Provides the desktop services on Linux through environment variables and helper programs. spawn
 * starts a program found on PATH with its standard streams redirected. xdgUserDir reads that
 * program's output through a pipe. openInBrowser and downloadFolder build on these two.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/bridge/desktop.h"
#include "platform/files.h"
#include "platform/posix/actions.h"

extern char** environ;

namespace fdsa::host {

namespace {

// An unset variable and an empty one both give the empty string.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Starts argv[0] from PATH with its output to /dev/null, or with stdout into `capture`.
Expected<pid_t> spawn(std::vector<std::string> args, int captureFd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child never reads from the terminal, and it writes to it only through a captured standard
  // output.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (captureFd >= 0)
    posix_spawn_file_actions_adddup2(&fa, captureFd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Standard input, output and error only, whatever was opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  // Each pointer refers to a string's own buffer; args is held by value, so the pointers stay
  // valid until posix_spawnp returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return fail("cannot run " + args[0] + ": " + platform::sysError(rc).text, rc);
  return pid;
}

// The first line `xdg-user-dir DOWNLOAD` prints; empty when it cannot run.
std::string xdgUserDir() {
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child, while the dup2 onto standard output still gives it
  // the write end.
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  auto pid = spawn({"xdg-user-dir", "DOWNLOAD"}, fds[1]);
  // The parent's copy of the write end is closed at once, so read returns 0 as soon as the child
  // has exited.
  close(fds[1]);
  std::string out;
  if (pid) {
    char buf[1024];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output from a run that failed or was killed by a signal is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  close(fds[0]);
  if (size_t nl = out.find('\n'); nl != std::string::npos) out.resize(nl);
  return out;
}

}  // namespace

bool hasDesktop() { return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty(); }

Status openInBrowser(std::string_view url) {
  auto pid = spawn({"xdg-open", std::string(url)}, -1);
  if (!pid) return std::unexpected(pid.error());
  // Reaped in the background: xdg-open may wait for the browser.
  std::thread([p = *pid] {
    int status;
    while (waitpid(p, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Expected<std::string> downloadFolder() {
  std::string home = env("HOME");
  std::string dir = env("XDG_DOWNLOAD_DIR");
  if (dir.empty()) {
    dir = xdgUserDir();
    // xdg-user-dir answers the home folder itself when no download folder is configured.
    if (dir == home || dir + "/" == home || dir == home + "/") dir.clear();
  }
  if (dir.empty()) {
    if (home.empty()) return fail("no download folder: HOME is not set");
    dir = platform::joinPath(home, "Downloads");
  }
  // mkdir creates only the last folder, and EEXIST counts as success.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    return fail("cannot create the download folder " + dir + ": " + platform::sysError(errno).text, errno);
  return dir;
}

void endPrompts() { platform::endElevationPrompt(); }

Expected<bool> pathExists(const std::string& path) {
  struct stat st;
  // lstat does not follow a final link, so a dangling link counts as existing.
  if (lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(platform::sysError(errno));
}

}  // namespace fdsa::host
