// Showing a path in the desktop's file manager and restarting as administrator, on Linux. Programs
// are started with an argument list (posix_spawn), never through a shell.
#include "platform/posix/actions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/actions.h"
#include "platform/files.h"

extern char** environ;

namespace fdsa::platform {

namespace {

// Seconds gdbus waits for the file manager's answer before the folder is opened the plain way.
constexpr std::string_view fileManagerTimeout = "5";

constexpr std::string_view endingText = "the program is ending";

// The elevation prompt waiting for the user: its process group, reaped only under the lock, so
// that ending it never signals a group that is gone.
std::mutex promptMu;
int promptPid = 0;
bool promptsEnded = false;

// A child that is not waited for is reaped in the background, so it leaves no zombie behind.
void reapLater(int pid) {
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

Expected<int> waitExit(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::unexpected(sysError(errno));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string parentOf(const std::string& absPath) {
  const size_t slash = absPath.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : absPath.substr(0, slash);
}

}  // namespace

std::string fileURI(std::string_view absPath) {
  std::string uri = "file://";
  for (unsigned char c : absPath) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += "0123456789ABCDEF"[c >> 4];
      uri += "0123456789ABCDEF"[c & 15];
    }
  }
  return uri;
}

std::vector<std::string> fileManagerCall(std::string_view absPath, bool isFile) {
  // The URI holds no quote or backslash, so it sits safely in gdbus's quoted list text.
  return {"gdbus",
          "call",
          "--session",
          "--timeout",
          std::string(fileManagerTimeout),
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          isFile ? "org.freedesktop.FileManager1.ShowItems" : "org.freedesktop.FileManager1.ShowFolders",
          "['" + fileURI(absPath) + "']",
          "''"};
}

std::vector<std::string> xdgOpenCall(std::string_view absFolder) { return {"xdg-open", std::string(absFolder)}; }

std::vector<std::string> pkexecCall(std::string_view exe, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"pkexec", std::string(exe)};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

Expected<int> spawnProgram(const std::vector<std::string>& argv, bool ownGroup) {
  if (argv.empty()) return fail("nothing to start");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Standard input, output and error only, whatever was opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (ownGroup) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return std::unexpected(Error::wrap("cannot start " + argv[0], sysError(rc)));
  return static_cast<int>(pid);
}

Status openInExplorer(std::string_view path, bool isFile) {
  if (auto st = checkUsualPath(path); !st) return st;
  // Absolute and cleaned: it starts with "/", so no program can take it for an option.
  auto abs = absPath(path);
  if (!abs) return std::unexpected(abs.error());
  // The file manager shows something else for a path that is gone, and xdg-open would open a file
  // that is not a folder with its program.
  struct stat st{};
  if ((isFile ? lstat(abs->c_str(), &st) : stat(abs->c_str(), &st)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return fail(*abs + " is missing");
    return std::unexpected(Error::wrap("cannot show " + *abs, sysError(errno)));
  }
  if (!isFile && !S_ISDIR(st.st_mode)) return fail(*abs + " is not a folder");

  if (auto pid = spawnProgram(fileManagerCall(*abs, isFile))) {
    auto code = waitExit(*pid);
    if (code && *code == 0) return {};
  }
  // No file manager answers on the session bus: open the folder the ordinary way.
  auto pid = spawnProgram(xdgOpenCall(isFile ? parentOf(*abs) : *abs));
  if (!pid) return std::unexpected(pid.error());
  reapLater(*pid);
  return {};
}

bool isElevated() { return geteuid() == 0; }

std::string_view platformName() { return "linux"; }

std::string_view elevationRefusedText() { return "the system did not get permission to run as administrator"; }

Status relaunchElevated(const std::vector<std::string>& wanted) {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return std::unexpected(Error::wrap("cannot find the program file", sysError(errno)));
  if (static_cast<size_t>(n) >= buf.size()) return fail("cannot find the program file: path too long");
  const std::string exe(buf.data(), static_cast<size_t>(n));

  std::vector<std::string> args = wanted;
  if (args.empty()) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    bool first = true;
    while (std::getline(in, arg, '\0')) {
      if (!first) args.push_back(arg);
      first = false;
    }
  }

  std::unique_lock lock(promptMu);
  if (promptsEnded) return fail(std::string(endingText));
  auto pid = spawnProgram(pkexecCall(exe, args), true);
  if (!pid) return std::unexpected(pid.error());
  promptPid = *pid;
  lock.unlock();
  // pkexec asks for the password and then becomes the program itself: once its name is no longer
  // pkexec's the permission was given. Ending first with 126 or 127 means the prompt was dismissed
  // or refused.
  const std::string comm = "/proc/" + std::to_string(*pid) + "/comm";
  for (;;) {
    lock.lock();
    int status = 0;
    const int done = waitpid(*pid, &status, WNOHANG);
    const bool ended = promptsEnded;
    if (done == *pid || (done < 0 && errno != EINTR)) promptPid = 0;
    lock.unlock();
    if (done == *pid) {
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (ended) return fail(std::string(endingText));
      if (code == 126 || code == 127) return fail(std::string(elevationRefusedText()));
      if (code == 0) return {};
      return fail("pkexec ended with code " + std::to_string(code));
    }
    if (done < 0 && errno != EINTR) return std::unexpected(sysError(errno));
    std::ifstream in(comm);
    std::string name;
    if (std::getline(in, name) && name != "pkexec") {
      lock.lock();
      promptPid = 0;
      lock.unlock();
      reapLater(*pid);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void endElevationPrompt() {
  std::lock_guard lock(promptMu);
  promptsEnded = true;
  if (promptPid > 0) (void)kill(-promptPid, SIGTERM);
}

}  // namespace fdsa::platform
