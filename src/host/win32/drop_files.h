#pragma once
// Files and folders dropped on the window (CF_HDROP): the paths, read from the DROPFILES block
// with every bound checked, and an OLE drop target that hands them on.
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

namespace fdsa::host::win32 {

// The paths of a CF_HDROP block of `size` bytes, as UTF-8: wide or ANSI, each ended by a NUL,
// the list ended by an empty one. A block that runs out early yields the complete paths before.
std::vector<std::string> pathsFromDropFiles(const void* block, size_t size);

// Called on the UI thread with the drop position in client pixels and the paths.
using DropSink = std::function<void(int x, int y, std::vector<std::string> paths)>;

// An IDropTarget that accepts CF_HDROP only. `window` converts the position to client pixels.
class FileDropTarget final : public IDropTarget {
 public:
  FileDropTarget(HWND window, DropSink sink);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  ~FileDropTarget() = default;  // released, never deleted by others
  LONG refs_ = 1;
  HWND window_;
  DropSink sink_;
  bool accept_ = false;
};

// Registers `target` on `window` and on every child window of this process under it, replacing
// the drop targets they had (the web view's own); appends the windows now carrying it to `taken`,
// which the caller revokes before they go.
void takeOverDrops(HWND window, IDropTarget* target, std::vector<HWND>& taken);

}  // namespace fdsa::host::win32
