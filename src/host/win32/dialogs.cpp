// IFileOpenDialog for folders and scan files, IFileSaveDialog for exports, and the clipboard.
#include "host/win32/dialogs.h"

#include <shobjidl.h>

#include <cstring>

#include "platform/win32/wide.h"

namespace fdsa::host::win32 {

namespace {

// Releases its interface when it leaves scope, so every early return in the dialog functions frees
// the dialog and the chosen item.
template <class T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  T** put() { return &p; }
  T* operator->() const { return p; }
};

// The HRESULT is kept as the error's code.
Error dialogError(const char* what, HRESULT hr) {
  return Error(std::string("cannot show the ") + what, static_cast<int>(hr));
}

// The chosen item's file system path.
Expected<std::string> resultPath(IFileDialog* dialog, const char* what) {
  ComRef<IShellItem> item;
  HRESULT hr = dialog->GetResult(item.put());
  if (FAILED(hr)) return std::unexpected(dialogError(what, hr));
  PWSTR path = nullptr;
  // SIGDN_FILESYSPATH fails for shell items without a file-system path, hence this message.
  hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr)) return fail("the chosen place is not a folder on disk", static_cast<int>(hr));
  std::string out = platform::fromWide(path);
  // The shell allocates the string with the COM task allocator, so it is freed here once
  // converted.
  CoTaskMemFree(path);
  return out;
}

// The open dialog with `options` added, offering `filter` and every file when it is given.
Expected<std::string> showOpenDialog(HWND owner, std::string_view title, FILEOPENDIALOGOPTIONS options,
                                     const app::SaveFilter* filter, const char* what) {
  ComRef<IFileOpenDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.put()));
  if (FAILED(hr)) return std::unexpected(dialogError(what, hr));
  FILEOPENDIALOGOPTIONS opts = 0;
  // The dialog's current options are read and or-ed in so its defaults are kept.
  dialog->GetOptions(&opts);
  dialog->SetOptions(opts | options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  const std::wstring name = filter ? platform::toWide(filter->name) : std::wstring();
  const std::wstring pattern = filter ? platform::toWide(filter->pattern) : std::wstring();
  if (!pattern.empty()) {
    // With no name the pattern doubles as the label. File type indexes are 1-based, so index 1
    // preselects the given filter rather than "All files".
    const COMDLG_FILTERSPEC specs[] = {{name.empty() ? pattern.c_str() : name.c_str(), pattern.c_str()},
                                       {L"All files", L"*.*"}};
    dialog->SetFileTypes(2, specs);
    dialog->SetFileTypeIndex(1);
  }
  if (!title.empty()) dialog->SetTitle(platform::toWide(title).c_str());
  hr = dialog->Show(owner);
  // Cancelling is told apart from failure by this HRESULT and gives an empty path, not an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return std::unexpected(dialogError(what, hr));
  return resultPath(dialog.p, what);
}

}  // namespace

Expected<std::string> pickFolder(HWND owner, std::string_view title) {
  // No filter is passed, so no file types are set for the folder picker.
  return showOpenDialog(owner, title, FOS_PICKFOLDERS, nullptr, "folder picker");
}

Expected<std::string> pickOpenFile(HWND owner, std::string_view title, const app::SaveFilter& filter) {
  return showOpenDialog(owner, title, FOS_FILEMUSTEXIST, &filter, "open dialog");
}

// "*.htm;*.html" is cut to "*.htm" and gives "htm". "*.*" leaves "*" and "*.tar.gz" leaves
// "tar.gz", both rejected by the character check; "*" fails the length check.
std::wstring defaultExtension(std::wstring_view pattern) {
  size_t cut = pattern.find(L';');  // "*.htm;*.html": the first one
  if (cut != std::wstring_view::npos) pattern = pattern.substr(0, cut);
  if (pattern.size() < 3 || pattern.substr(0, 2) != L"*.") return {};
  std::wstring_view ext = pattern.substr(2);
  if (ext.find_first_of(L"*?.\\/") != std::wstring_view::npos) return {};
  return std::wstring(ext);
}

Expected<std::string> pickSaveFile(HWND owner, std::string_view defaultName, std::string_view title,
                                   const app::SaveFilter& filter) {
  ComRef<IFileSaveDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(dialog.put()));
  if (FAILED(hr)) return std::unexpected(dialogError("save dialog", hr));
  FILEOPENDIALOGOPTIONS opts = 0;
  dialog->GetOptions(&opts);
  // FOS_NOREADONLYRETURN stops the dialog from returning a read-only file.
  dialog->SetOptions(opts | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN);
  std::wstring name = platform::toWide(filter.name), pattern = platform::toWide(filter.pattern);
  if (!pattern.empty()) {
    COMDLG_FILTERSPEC spec{name.empty() ? pattern.c_str() : name.c_str(), pattern.c_str()};
    dialog->SetFileTypes(1, &spec);
    dialog->SetFileTypeIndex(1);
    // The dialog appends this extension when the typed name has none.
    std::wstring ext = defaultExtension(pattern);
    if (!ext.empty()) dialog->SetDefaultExtension(ext.c_str());
  }
  if (!defaultName.empty()) dialog->SetFileName(platform::toWide(defaultName).c_str());
  if (!title.empty()) dialog->SetTitle(platform::toWide(title).c_str());
  hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
  if (FAILED(hr)) return std::unexpected(dialogError("save dialog", hr));
  return resultPath(dialog.p, "save dialog");
}

Status setClipboardText(HWND owner, std::string_view text) {
  std::wstring wide = platform::toWide(text);
  // The size counts the terminating NUL: "ab" takes 3 wide characters, which is 6 bytes with
  // Windows' 2-byte wchar_t.
  size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  // SetClipboardData requires memory from GlobalAlloc with GMEM_MOVEABLE.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) return fail("cannot copy to the clipboard: out of memory");
  void* dst = GlobalLock(mem);
  if (!dst) {
    GlobalFree(mem);
    return fail("cannot copy to the clipboard: out of memory");
  }
  // The copy includes the terminator, since CF_UNICODETEXT must be NUL-terminated.
  std::memcpy(dst, wide.c_str(), bytes);
  GlobalUnlock(mem);
  if (!OpenClipboard(owner)) {
    DWORD code = GetLastError();
    GlobalFree(mem);
    return fail("cannot open the clipboard", static_cast<int>(code));
  }
  // Emptying clears earlier formats and makes the window passed to OpenClipboard the clipboard
  // owner.
  EmptyClipboard();
  bool placed = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;  // the clipboard owns it now
  // The error code is read before CloseClipboard can overwrite it.
  DWORD code = GetLastError();
  CloseClipboard();
  if (!placed) {
    // The memory is freed only on failure; after a successful SetClipboardData the system owns it.
    GlobalFree(mem);
    return fail("cannot copy to the clipboard", static_cast<int>(code));
  }
  return {};
}

}  // namespace fdsa::host::win32
