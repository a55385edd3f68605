// The installed WebView2 runtime: EdgeUpdate's ClientState record names the versioned folder
// ("EBWebView"); the Clients record names the install location and version ("location", "pv").
#include "host/win32/runtime_locator.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/wide.h"

namespace fdsa::host::win32 {

// Traced on "120.0.2210.91": digits build n, each dot stores n into the next part, and the last
// number goes into part 3, giving {120, 0, 2210, 91}. An empty part, a fourth dot, a trailing dot
// or fewer than three dots is rejected.
std::optional<RuntimeVersion> parseRuntimeVersion(std::wstring_view text) {
  RuntimeVersion v{};
  size_t part = 0, digits = 0;
  uint64_t n = 0;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      // Nine digits keep n below 1,000,000,000, so the cast to uint32_t never truncates.
      if (++digits > 9) return std::nullopt;
      n = n * 10 + static_cast<uint64_t>(c - L'0');
    } else if (c == L'.' && digits > 0 && part < 3) {
      v[part++] = static_cast<uint32_t>(n);
      n = 0;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (part != 3 || digits == 0) return std::nullopt;
  v[3] = static_cast<uint32_t>(n);
  return v;
}

std::wstring_view lastPathComponent(std::wstring_view path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

std::wstring joinPath(std::wstring_view folder, std::wstring_view name) {
  std::wstring out(folder);
  // A separator is added only when the folder lacks one; an empty folder gives the name alone.
  if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out += L'\\';
  out += name;
  return out;
}

std::wstring clientDllPath(std::wstring_view versionFolder) {
  return joinPath(versionFolder, L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

namespace {

// A string value of a key in the 32-bit view; empty when absent or not a string.
std::wstring readString(HKEY root, const std::wstring& subKey, const wchar_t* name) {
  HKEY key = nullptr;
  // KEY_WOW64_32KEY reads the 32-bit view on 64-bit Windows as well.
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return {};
  std::wstring value;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0 && bytes < 65536) {
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) ==
        ERROR_SUCCESS)
      value.assign(buf.data());  // stops at the first NUL, terminated or not
  }
  RegCloseKey(key);
  return value;
}

bool isFile(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<Runtime> runtimeIn(const std::wstring& folder, std::wstring_view versionText) {
  auto version = parseRuntimeVersion(versionText);
  // A folder counts only with a parsable version no older than the minimum and with the client
  // library present.
  if (folder.empty() || !version || !runtimeNewEnough(*version)) return std::nullopt;
  Runtime r{folder, clientDllPath(folder), *version};
  if (!isFile(r.dll)) return std::nullopt;
  return r;
}

}  // namespace

Expected<Runtime> findRuntime() {
  const std::wstring state = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(runtimeClientGuid);
  const std::wstring client = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + std::wstring(runtimeClientGuid);
  // For each root, the ClientState folder comes first, with its version taken from the folder's
  // own name, then the Clients location joined with pv; the first usable one wins, HKLM before
  // HKCU.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::wstring folder = readString(root, state, L"EBWebView");
    if (auto r = runtimeIn(folder, lastPathComponent(folder))) return *r;
    std::wstring location = readString(root, client, L"location");
    std::wstring pv = readString(root, client, L"pv");
    if (!location.empty() && !pv.empty())
      if (auto r = runtimeIn(joinPath(location, pv), pv)) return *r;
  }
  return fail("no WebView2 runtime is installed");
}

Expected<std::wstring> localDataFolder(std::wstring_view leaf) {
  std::wstring base;
  // n includes the terminator, so n > 1 means a non-empty value; the second call returns the
  // length without it, or 0 on failure, and resize trims to that.
  if (DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0); n > 1) {
    base.resize(n);
    base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), n));
  }
  if (base.empty()) {
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK) base = known;
    // The buffer is freed whether or not the call succeeded.
    CoTaskMemFree(known);
  }
  if (base.empty()) return fail("cannot find the local application data folder");
  std::wstring folder = joinPath(joinPath(base, L"Ferncove Disk Space Analyzer"), leaf);
  int rc = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  // SHCreateDirectoryExW also creates missing parent folders; a folder that already exists counts
  // as success.
  if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS && rc != ERROR_FILE_EXISTS)
    return fail("cannot create " + platform::fromWide(folder), rc);
  return folder;
}

}  // namespace fdsa::host::win32
