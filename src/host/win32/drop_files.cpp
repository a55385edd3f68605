// Dropped files and folders: CF_HDROP read by hand, so a malformed block cannot run past its end.
#include "host/win32/drop_files.h"

#include <shlobj.h>

#include <cstring>

#include "platform/win32/wide.h"

namespace fdsa::host::win32 {

// Walks the list from the pFiles offset, reading two bytes per character when fWide is set and one
// otherwise, and gathers characters into a name until a NUL stores it; a NUL right after another
// NUL ends the list. Every read is bounded by size.
std::vector<std::string> pathsFromDropFiles(const void* block, size_t size) {
  std::vector<std::string> paths;
  if (!block || size < sizeof(DROPFILES)) return paths;
  DROPFILES head;
  // Copied out rather than cast, so the block needs no alignment for DROPFILES.
  std::memcpy(&head, block, sizeof head);
  // The list must start after the 20-byte header and inside the block: pFiles 20 with size 20 is
  // refused, since no byte would follow.
  if (head.pFiles < sizeof(DROPFILES) || head.pFiles >= size) return paths;
  const auto* bytes = static_cast<const unsigned char*>(block);
  size_t pos = head.pFiles;
  if (head.fWide) {
    std::wstring name;
    // Both bytes of a character must lie inside the block; a lone trailing byte is ignored.
    while (pos + 1 < size) {
      // Built from two bytes, low byte first, so an odd pFiles never causes a misaligned wchar_t
      // read.
      wchar_t c = static_cast<wchar_t>(bytes[pos] | (bytes[pos + 1] << 8));
      pos += 2;
      if (c != L'\0') {
        name += c;
        continue;
      }
      if (name.empty()) break;  // the empty name ends the list
      paths.push_back(platform::fromWide(name));
      name.clear();
    }
  } else {
    std::string name;
    while (pos < size) {
      char c = static_cast<char>(bytes[pos++]);
      if (c != '\0') {
        name += c;
        continue;
      }
      if (name.empty()) break;
      // ANSI names go from the active code page to UTF-16, the first call sizing and the second
      // filling, then to UTF-8 like the wide names.
      int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
      std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
      if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
      paths.push_back(platform::fromWide(wide));
      name.clear();
    }
  }
  return paths;
}

namespace {

FORMATETC hdropFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

FileDropTarget::FileDropTarget(HWND window, DropSink sink) : window_(window), sink_(std::move(sink)) {}

HRESULT STDMETHODCALLTYPE FileDropTarget::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
    *out = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileDropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG STDMETHODCALLTYPE FileDropTarget::Release() {
  LONG n = InterlockedDecrement(&refs_);
  // The destructor is private, so this is the one place the object is deleted.
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  FORMATETC fmt = hdropFormat();
  // Decided once on entry; DragOver repeats this answer without asking the data object again.
  accept_ = data && data->QueryGetData(&fmt) == S_OK;
  if (effect) *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect) *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
  accept_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  // Reset here as in DragLeave, so a later DragOver without a DragEnter is not accepted.
  accept_ = false;
  FORMATETC fmt = hdropFormat();
  STGMEDIUM medium{};
  if (!data || data->GetData(&fmt, &medium) != S_OK) return S_OK;
  std::vector<std::string> paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* p = GlobalLock(medium.hGlobal)) {
      paths = pathsFromDropFiles(p, GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
    }
  }
  // Released on every path once GetData has succeeded, and before the sink runs.
  ReleaseStgMedium(&medium);
  if (paths.empty()) return S_OK;
  POINT client{pt.x, pt.y};
  // OLE gives screen coordinates; the sink expects client pixels of window_.
  ScreenToClient(window_, &client);
  if (effect) *effect = DROPEFFECT_COPY;
  if (sink_) sink_(client.x, client.y, std::move(paths));
  return S_OK;
}

namespace {

struct TakeOver {
  IDropTarget* target;
  std::vector<HWND>* taken;
};

void take(HWND w, TakeOver* t) {
  for (HWND h : *t->taken)
    if (h == w) return;
  // RegisterDragDrop fails on a window that already has a target, so the old one is revoked first;
  // a window is recorded only when registration succeeds.
  RevokeDragDrop(w);
  if (RegisterDragDrop(w, t->target) == S_OK) t->taken->push_back(w);
}

BOOL CALLBACK takeOverChild(HWND child, LPARAM param) {
  auto* t = reinterpret_cast<TakeOver*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(child, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;  // drop targets live in their own process
  take(child, t);
  return TRUE;
}

}  // namespace

void takeOverDrops(HWND window, IDropTarget* target, std::vector<HWND>& taken) {
  TakeOver t{target, &taken};
  take(window, &t);
  // EnumChildWindows also visits grandchildren; t lives on this stack frame, which outlasts the
  // enumeration since it finishes before returning.
  EnumChildWindows(window, takeOverChild, reinterpret_cast<LPARAM>(&t));
}

}  // namespace fdsa::host::win32
