// Process-wide facts and services: privileges, processors, owners, case, time zone, Ctrl+C, console.
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace fdsa::platform {

bool enableBackupPrivilege() { return geteuid() == 0; }

void preferHugePages(void* p, size_t n) {
  if (p && n) madvise(p, n, MADV_HUGEPAGE);  // refused where huge pages are off: nothing lost
}

uint64_t memoryAvailable() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  uint64_t n = pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) n = std::min<uint64_t>(n, as.rlim_cur);
  // The control group's limit ("max" when there is none).
  const int fd = ::open("/sys/fs/cgroup/memory.max", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buf[32];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    ::close(fd);
    uint64_t v = 0;
    if (got > 0 && std::from_chars(buf, buf + got, v).ec == std::errc()) n = std::min(n, v);
  }
  return n;
}

int logicalProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
constexpr std::string_view unixUserSID = "S-1-22-1-";  // the SID form of a Unix user
}

std::string ownerSID(const std::string&, const Entry& e) {
  if (!e.hasUID) return "(unknown)";
  return std::string(unixUserSID) + std::to_string(e.uid);
}

std::string accountName(const std::string& sid) {
  if (!sid.starts_with(unixUserSID)) return sid;
  std::string_view digits = std::string_view(sid).substr(unixUserSID.size());
  uid_t uid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return sid;
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return sid;
  return found->pw_name;
}

char32_t lowerRune(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (!utf8) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

int64_t utcOffsetSeconds(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

namespace {

// SIGINT and SIGTERM write a byte into a pipe; a watcher thread turns it into the callback, since
// almost nothing may be done inside a signal handler.
int interruptPipe[2] = {-1, -1};

extern "C" void onSignal(int sig) {
  char b = 1;
  [[maybe_unused]] ssize_t n = write(interruptPipe[1], &b, 1);
  // A second Ctrl+C ends the program the usual way, should a listing hang (a dead network share).
  signal(sig, SIG_DFL);
}

struct InterruptWatch {
  std::function<void()> fire;
  struct sigaction oldInt {}, oldTerm {};
  std::jthread watcher;
  std::atomic<bool> done{false};
};

void stopWatch(void* p) {
  auto* w = static_cast<InterruptWatch*>(p);
  sigaction(SIGINT, &w->oldInt, nullptr);
  sigaction(SIGTERM, &w->oldTerm, nullptr);
  w->done = true;
  char b = 0;
  [[maybe_unused]] ssize_t n = write(interruptPipe[1], &b, 1);
  w->watcher.join();
  close(interruptPipe[0]);
  close(interruptPipe[1]);
  interruptPipe[0] = interruptPipe[1] = -1;
  delete w;
}

}  // namespace

std::unique_ptr<void, void (*)(void*)> onInterrupt(std::function<void()> fire) {
  if (pipe2(interruptPipe, O_CLOEXEC) != 0) return {nullptr, stopWatch};
  auto* w = new InterruptWatch;
  w->fire = std::move(fire);
  w->watcher = std::jthread([w] {
    char b;
    while (!w->done) {
      ssize_t n = read(interruptPipe[0], &b, 1);
      if (n == 1 && b == 1 && !w->done) w->fire();
      if (n < 0 && errno != EINTR) break;
    }
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &w->oldInt);
  sigaction(SIGTERM, &sa, &w->oldTerm);
  return {w, stopWatch};
}

Console attachConsole() { return {stdout, stderr}; }

}  // namespace fdsa::platform
