// Drives, the file manager and elevation on Windows, through the calls the product names.
#include "platform/win32/actions.h"

#include <windows.h>
#include <shellapi.h>

#include <array>

#include "platform/actions.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

namespace {

// The value GetLastError gives when the user declines the elevation prompt; relaunchElevated maps
// it to the refusal text, not to a system error.
constexpr DWORD cancelledByUser = 1223;  // ERROR_CANCELLED

const char* driveTypeName(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE: return "Removable";
    case DRIVE_FIXED: return "Local";
    case DRIVE_REMOTE: return "Network";
    case DRIVE_RAMDISK: return "RAM disk";
    default: return nullptr;  // unknown, no root folder, optical
  }
}

}  // namespace

// Walks the 26 drive letters whose bit is set in the GetLogicalDrives mask (bit 0 is A:, bit 2 is
// C:). A drive whose type has no name, or whose space cannot be read, is left out of the list and
// does not fail the whole call.
std::vector<Drive> drives() {
  std::vector<Drive> out;
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (DWORD{1} << i))) continue;
    // A terminated root path per letter: i = 2 gives "C:\".
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    const char* type = driveTypeName(GetDriveTypeW(root));
    if (!type) continue;
    // The caller's figure: what this user may still write, within any disk quota.
    ULARGE_INTEGER forCaller{}, total{};
    if (!GetDiskFreeSpaceExW(root, &forCaller, &total, nullptr)) continue;
    Drive d;
    d.Path = fromWide(root);
    d.Type = type;
    d.Total = static_cast<int64_t>(total.QuadPart);
    d.Free = static_cast<int64_t>(forCaller.QuadPart);
    // Room for MAX_PATH plus one; a volume without a label, or whose information cannot be read,
    // keeps an empty Label.
    std::array<wchar_t, 261> label{};
    if (GetVolumeInformationW(root, label.data(), static_cast<DWORD>(label.size()), nullptr, nullptr, nullptr,
                              nullptr, 0)) {
      // The last slot is forced to zero so that fromWide always meets a terminator, even when the
      // label filled the buffer.
      label.back() = 0;
      d.Label = fromWide(label.data());
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::string explorerProgram(std::string_view windir) { return std::string(windir) + "\\explorer.exe"; }

// For example, windir "C:\Windows", path "C:\a b\f.txt" and isFile give "C:\Windows\explorer.exe"
// in quotes, a space, /select, and then "C:\a b\f.txt" in quotes; the quotes keep paths with
// spaces as one argument.
std::string explorerCommandLine(std::string_view windir, std::string_view path, bool isFile) {
  std::string cmd;
  cmd.append("\"").append(explorerProgram(windir)).append("\" ");
  if (isFile) cmd.append("/select,");
  cmd.append("\"").append(path).append("\"");
  return cmd;
}

Status openInExplorer(std::string_view path, bool isFile) {
  if (auto st = checkUsualPath(path); !st) return st;
  // Explorer opens another folder for a path that is gone, and the call would still succeed.
  const DWORD attrs = GetFileAttributesW(toWide(longPath(std::string(path))).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return fail(std::string(path) + " is missing");
    return std::unexpected(Error::wrap("cannot show " + std::string(path), sysError(static_cast<int>(err))));
  }
  // A folder is required only when a folder is to be opened; with isFile set, a folder path is
  // accepted and selected in its parent.
  if (!isFile && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return fail(std::string(path) + " is not a folder");
  const wchar_t* windir = _wgetenv(L"WINDIR");
  const std::string dir = windir ? fromWide(windir) : std::string();
  std::wstring program = toWide(explorerProgram(dir));
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::wstring cmd = toWide(explorerCommandLine(dir, path, isFile));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return std::unexpected(sysError(static_cast<int>(GetLastError())));
  // Both handles are closed at once: Explorer is started and never waited for.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

bool isElevated() {
  HANDLE token = nullptr;
  // Any failure to open or query the token answers false, as for a process that is not elevated.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

std::string_view platformName() { return "windows"; }

std::string_view elevationRefusedText() { return "Windows did not get permission to run as administrator"; }

Status relaunchElevated(const std::vector<std::string>& args) {
  // The elevated copy is started without arguments, so any state carried in them would be lost.
  if (!args.empty()) return fail("the program cannot hand its page over to an elevated copy on Windows");
  std::wstring exe(MAX_PATH, L'\0');
  // GetModuleFileNameW answers the full buffer size when the path was cut short; the buffer
  // doubles from MAX_PATH (260, 520, 1040 ...) until the path fits or reaches 32768 wide
  // characters.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return std::unexpected(sysError(static_cast<int>(GetLastError())));
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    if (exe.size() >= 32768) return fail("cannot find the program file: path too long");
    exe.resize(exe.size() * 2);
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The "runas" verb makes the shell ask for elevation before starting the program.
  info.lpVerb = L"runas";
  info.lpFile = exe.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    const DWORD err = GetLastError();
    if (err == cancelledByUser) return fail(std::string(elevationRefusedText()), static_cast<int>(err));
    return std::unexpected(sysError(static_cast<int>(err)));
  }
  return {};
}

}  // namespace fdsa::platform
