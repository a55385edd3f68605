#pragma once
// The system's folder picker, open and save dialogs, and the clipboard. UI thread only.
#include <windows.h>

#include <string>
#include <string_view>

#include "app/host.h"
#include "base/error.h"

namespace fdsa::host::win32 {

// The chosen folder, empty when cancelled.
Expected<std::string> pickFolder(HWND owner, std::string_view title);

// The chosen file, empty when cancelled. Asks before replacing an existing file.
Expected<std::string> pickSaveFile(HWND owner, std::string_view defaultName, std::string_view title,
                                   const app::SaveFilter& filter);

// The chosen existing file, empty when cancelled. The filter's patterns are offered beside every file.
Expected<std::string> pickOpenFile(HWND owner, std::string_view title, const app::SaveFilter& filter);

// The extension a save filter's pattern implies ("*.html" gives "html"; "" for "*" or "*.*").
std::wstring defaultExtension(std::wstring_view pattern);

// Puts the text on the clipboard as CF_UNICODETEXT.
Status setClipboardText(HWND owner, std::string_view text);

}  // namespace fdsa::host::win32
