#pragma once
// Finding the installed WebView2 runtime (Evergreen) the way its own loader does: the EdgeUpdate
// records of the runtime's client under HKLM, then HKCU, in the 32-bit registry view.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::host::win32 {

// The runtime's client identifier in EdgeUpdate (the stable channel).
inline constexpr std::wstring_view runtimeClientGuid = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
using RuntimeVersion = std::array<uint32_t, 4>;

// The oldest runtime that carries the release interfaces (1.0 shipped with it).
inline constexpr RuntimeVersion minRuntimeVersion = {86, 0, 616, 0};

// Whether a runtime is at least minRuntimeVersion, all four parts compared in order.
constexpr bool runtimeNewEnough(const RuntimeVersion& v) { return v >= minRuntimeVersion; }

// "120.0.2210.91" as its four numbers; nullopt for anything else (missing parts, signs, spaces,
// more than 9 digits in a part).
std::optional<RuntimeVersion> parseRuntimeVersion(std::wstring_view text);

// The last component of a folder path ("C:\\a\\120.0.1.2\\" gives "120.0.1.2").
std::wstring_view lastPathComponent(std::wstring_view path);

// The runtime's versioned folder from the Clients record: `location` joined with `pv`.
std::wstring joinPath(std::wstring_view folder, std::wstring_view name);

// The client library inside a versioned runtime folder (x64 build).
std::wstring clientDllPath(std::wstring_view versionFolder);

struct Runtime {
  std::wstring folder;   // the versioned folder
  std::wstring dll;      // EBWebView\x64\EmbeddedBrowserWebView.dll inside it
  RuntimeVersion version{};
};

// The installed runtime, or an error saying why none was found.
Expected<Runtime> findRuntime();

// %LOCALAPPDATA%\Ferncove Disk Space Analyzer\<leaf>, created if missing.
Expected<std::wstring> localDataFolder(std::wstring_view leaf);

}  // namespace fdsa::host::win32
