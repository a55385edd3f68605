// Process-wide facts and services: token and privilege, processors, owners, case, time zone,
// Ctrl+C and the console.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <ctime>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

// Tries to enable SeBackupPrivilege, but the return reflects only whether the token is elevated,
// not whether the privilege was granted.
bool enableBackupPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  // Handle closes the token on each return below.
  Handle token(raw);
  TOKEN_PRIVILEGES tp{};
  if (LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &tp.Privileges[0].Luid)) {
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token.get(), FALSE, &tp, sizeof tp, nullptr, nullptr);
  }
  TOKEN_ELEVATION elevation{};
  DWORD len = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &len)) return false;
  return elevation.TokenIsElevated != 0;
}

// Large pages on Windows need the lock-pages privilege and are never paged out: not worth it here.
void preferHugePages(void*, size_t) {}

uint64_t memoryAvailable() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  // A failed query returns UINT64_MAX, meaning no known limit.
  if (!GlobalMemoryStatusEx(&m)) return UINT64_MAX;
  // A job's limit shows in the total physical memory it reports; the address space bounds a process too.
  return std::min<uint64_t>(m.ullTotalPhys, m.ullTotalVirtual);
}

int logicalProcessors() {
  // ALL_PROCESSOR_GROUPS counts processors across every group. The fallbacks are
  // hardware_concurrency, then 1.
  DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) return static_cast<int>(n);
  unsigned h = std::thread::hardware_concurrency();
  return h > 0 ? static_cast<int>(h) : 1;
}

std::string ownerSID(const std::string& path, const Entry&) {
  if (path.find('\0') != std::string::npos) return "(unknown)";
  std::wstring wide = toWide(longPath(path));
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // owner points into sd, so it is converted to text before sd is freed.
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &sd) != ERROR_SUCCESS)
    return "(unknown)";
  std::string text = "(unknown)";
  wchar_t* str = nullptr;
  if (owner && ConvertSidToStringSidW(owner, &str)) {
    text = fromWide(str);
    LocalFree(str);
  }
  LocalFree(sd);
  return text;
}

std::string accountName(const std::string& sid) {
  // The "(unknown)" marker from ownerSID is passed through unchanged.
  if (sid == "(unknown)") return sid;
  PSID raw = nullptr;
  if (!ConvertStringSidToSidW(toWide(sid).c_str(), &raw)) return sid;
  std::wstring name(256, L'\0'), domain(256, L'\0');
  DWORD nameLen = 256, domainLen = 256;
  SID_NAME_USE use;
  BOOL ok = LookupAccountSidW(nullptr, raw, name.data(), &nameLen, domain.data(), &domainLen, &use);
  // The first try allows 256 characters for each part. If that is too small, nameLen and domainLen
  // hold the sizes needed and the call is repeated once.
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    name.resize(nameLen);
    domain.resize(domainLen);
    ok = LookupAccountSidW(nullptr, raw, name.data(), &nameLen, domain.data(), &domainLen, &use);
  }
  LocalFree(raw);
  if (!ok) return sid;
  std::string n = utf16At(name.data(), nameLen);
  std::string d = utf16At(domain.data(), domainLen);
  // The result is "DOMAIN\name", or just the name when the domain is empty.
  return d.empty() ? n : d + "\\" + n;
}

char32_t lowerRune(char32_t c) {
  // ASCII is lowered directly, with no system call.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  wchar_t in[2], out[2];
  int n = 1;
  if (c >= 0x10000) {
    // A code point above U+FFFF becomes a surrogate pair; for example, U+10400 gives 0xD801 and
    // 0xDC00.
    in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    n = 2;
  } else {
    in[0] = static_cast<wchar_t>(c);
  }
  // The invariant locale keeps the result independent of the user's locale. A result of a
  // different length leaves c unchanged.
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 2, nullptr, nullptr, 0) != n) return c;
  if (n == 2) return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
  return static_cast<char32_t>(out[0]);
}

int64_t utcOffsetSeconds(int64_t unixSeconds) {
  __time64_t t = unixSeconds;
  struct tm local;
  if (_localtime64_s(&local, &t) != 0) return 0;
  // _mkgmtime64 reads the local broken-down time as if it were UTC, so the difference is the
  // offset; for example, local 14:00 for 12:00 UTC gives 7200.
  __time64_t asUTC = _mkgmtime64(&local);
  return asUTC == -1 ? 0 : static_cast<int64_t>(asUTC - t);
}

namespace {

// Guards interruptFire between the handler's thread and onInterrupt and stopWatch.
std::mutex interruptMu;
std::function<void()>* interruptFire = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleCtrl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  std::lock_guard lock(interruptMu);
  if (interruptFire) (*interruptFire)();
  return TRUE;
}

void stopWatch(void* p) {
  // The handler is removed first so no new event reaches the function. The lock then waits out any
  // call that is already running before the function is deleted.
  SetConsoleCtrlHandler(onConsoleCtrl, FALSE);
  std::lock_guard lock(interruptMu);
  delete static_cast<std::function<void()>*>(p);
  interruptFire = nullptr;
}

bool validHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  // A handle whose type is unknown counts as absent.
  return GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

std::unique_ptr<void, void (*)(void*)> onInterrupt(std::function<void()> fire) {
  // The returned pointer owns the function; its deleter, stopWatch, unregisters the handler and
  // frees it.
  auto* f = new std::function<void()>(std::move(fire));
  {
    std::lock_guard lock(interruptMu);
    interruptFire = f;
  }
  SetConsoleCtrlHandler(onConsoleCtrl, TRUE);
  return {f, stopWatch};
}

Console attachConsole() {
  // Output that already goes to a console, file or pipe is kept; stderr falls back to stdout.
  if (validHandle(STD_OUTPUT_HANDLE)) return {stdout, validHandle(STD_ERROR_HANDLE) ? stderr : stdout};
  using Fn = BOOL(WINAPI*)(DWORD);
  auto attach = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AttachConsole")));
  // Attaches to the parent's console, sets UTF-8 output and reopens both streams on CONOUT$.
  if (attach && attach(static_cast<DWORD>(-1))) {  // ATTACH_PARENT_PROCESS
    SetConsoleOutputCP(CP_UTF8);
    if (_wfreopen(L"CONOUT$", L"w", stdout) && _wfreopen(L"CONOUT$", L"w", stderr)) return {stdout, stderr};
  }
  // With no console at all, output goes to the NUL device, opened once and kept, or to stdout if
  // even that fails.
  static std::FILE* discard = _wfopen(L"NUL", L"w");
  if (!discard) discard = stdout;
  return {discard, discard};
}

}  // namespace fdsa::platform
