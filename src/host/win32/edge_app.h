#pragma once
// Without the WebView2 runtime: the page in Microsoft Edge's app mode (a window without browser
// chrome), started directly, never through a shell.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::host::win32 {

// One argument quoted so that CommandLineToArgvW (and so Chromium) reads it back unchanged.
std::wstring quoteArg(std::wstring_view arg);

// "<edge>" --app=<url> --user-data-dir=<folder> ..., every argument quoted as needed.
std::wstring edgeCommandLine(std::wstring_view edgeExe, std::wstring_view url,
                             std::wstring_view dataFolder);

// A path as the App Paths record may hold it: surrounding quotes removed.
std::wstring unquotePath(std::wstring_view path);

// msedge.exe from HKLM, then HKCU, Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe.
Expected<std::wstring> findEdge();

// Starts Edge on the page; the caller owns the returned process handle.
Expected<HANDLE> startEdgeApp(const std::wstring& edgeExe, const std::wstring& url,
                              const std::wstring& dataFolder);

}  // namespace fdsa::host::win32
