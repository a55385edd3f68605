// The CF_HDROP block as a drag source writes it, and as a broken one might.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/win32/drop_files.h"

namespace fdsa::host::win32 {
namespace {

// Builds a CF_HDROP block: a DROPFILES header whose pFiles points just past itself, then each name
// followed by a NUL, and finally an empty name unless `endList` is false. Wide names take two
// bytes per character and narrow names one, so wide {L"C:\\a"} adds 4×2 + 2 + 2 = 12 bytes after
// the header.
std::vector<unsigned char> block(bool wide, const std::vector<std::wstring>& names, bool endList = true) {
  DROPFILES head{};
  head.pFiles = sizeof(DROPFILES);
  head.fWide = wide;
  std::vector<unsigned char> out(sizeof head);
  std::memcpy(out.data(), &head, sizeof head);
  auto put = [&](const std::wstring& s) {
    for (wchar_t c : s) {
      if (wide) {
        // Low byte first gives UTF-16 little-endian; this relies on wchar_t being 16 bits, as it
        // is on Windows.
        out.push_back(static_cast<unsigned char>(c & 0xff));
        out.push_back(static_cast<unsigned char>(c >> 8));
      } else {
        out.push_back(static_cast<unsigned char>(c));
      }
    }
    out.push_back(0);
    if (wide) out.push_back(0);
  };
  for (const auto& n : names) put(n);
  if (endList) put(L"");
  return out;
}

// Wide names come out as UTF-8, with é as C3 A9 and each of the three CJK characters as three
// bytes; narrow names pass through unchanged, and an empty list gives no paths.
TEST(DropFiles, PathsOfWellFormedBlocks) {
  auto w = block(true, {L"C:\\Users\\a\\caf\u00e9 menu.pdf", L"D:\\\u65e5\u672c\u8a9e", L"\\\\server\\share\\x"});
  EXPECT_EQ(pathsFromDropFiles(w.data(), w.size()),
            (std::vector<std::string>{"C:\\Users\\a\\caf\xc3\xa9 menu.pdf", "D:\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                      "\\\\server\\share\\x"}));
  auto a = block(false, {L"C:\\temp\\a.txt", L"C:\\temp"});
  EXPECT_EQ(pathsFromDropFiles(a.data(), a.size()), (std::vector<std::string>{"C:\\temp\\a.txt", "C:\\temp"}));
  auto none = block(true, {});
  EXPECT_TRUE(pathsFromDropFiles(none.data(), none.size()).empty());
}

TEST(DropFiles, BrokenBlocksYieldOnlyCompletePaths) {
  // Without the final empty name, each name is still NUL-terminated, so both are returned.
  auto unended = block(true, {L"C:\\a", L"C:\\b"}, false);
  EXPECT_EQ(pathsFromDropFiles(unended.data(), unended.size()), (std::vector<std::string>{"C:\\a", "C:\\b"}));
  // After the header there are 10 bytes for "C:\\a", 16 for "C:\\bbbb" and 2 for the end. Cutting
  // 6 bytes removes the end, the second terminator and one 'b', which leaves the second name
  // unterminated.
  auto cut = block(true, {L"C:\\a", L"C:\\bbbb"});
  cut.resize(cut.size() - 6);  // ends inside the second name
  EXPECT_EQ(pathsFromDropFiles(cut.data(), cut.size()), (std::vector<std::string>{"C:\\a"}));
  auto odd = block(true, {L"C:\\a"});
  odd.resize(odd.size() - 1);  // half a character at the end
  EXPECT_EQ(pathsFromDropFiles(odd.data(), odd.size()), (std::vector<std::string>{"C:\\a"}));

  auto bad = block(true, {L"C:\\a"});
  DROPFILES head;
  std::memcpy(&head, bad.data(), sizeof head);
  // Offsets 0 and 4 point into the header, bad.size() points at the end, and 0xffffffff lies far
  // past it; each must give no paths.
  for (DWORD offset : {DWORD{0}, DWORD{4}, static_cast<DWORD>(bad.size()), DWORD{0xffffffff}}) {
    head.pFiles = offset;
    std::memcpy(bad.data(), &head, sizeof head);
    EXPECT_TRUE(pathsFromDropFiles(bad.data(), bad.size()).empty()) << offset;
  }
  // A size smaller than the header, or a null pointer, gives nothing.
  EXPECT_TRUE(pathsFromDropFiles(bad.data(), sizeof(DROPFILES) - 1).empty());
  EXPECT_TRUE(pathsFromDropFiles(nullptr, 100).empty());
}

// A data object holding one CF_HDROP block, as a drag source hands it over.
class HdropData final : public IDataObject {
 public:
  explicit HdropData(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }  // lives on the test's stack
  // Each call copies the bytes into a new movable global block and hands it over with no
  // pUnkForRelease, so the receiver frees it.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    std::memcpy(GlobalLock(h), bytes_.data(), bytes_.size());
    GlobalUnlock(h);
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = h;
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Only CF_HDROP in an HGLOBAL is offered, and a null FORMATETC is refused.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f && f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::vector<unsigned char> bytes_;
};

TEST(FileDropTarget, HandsTheDroppedPathsOnInClientPixels) {
  // A message-only window: it needs no display, and its client origin still moves points.
  HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 100, 50, 300, 200, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  std::vector<std::string> got;
  // Starting at (-1, -1) shows whether the callback ran at all.
  POINT at{-1, -1};
  // Made with new and given back through Release at the end rather than deleted.
  auto* target = new FileDropTarget(w, [&](int x, int y, std::vector<std::string> paths) {
    at = {x, y};
    got = std::move(paths);
  });
  HdropData data(block(true, {L"C:\\users\\a b\\x.txt", L"C:\\users"}));
  // The drop point is given in screen coordinates, as OLE passes it, so the target must map it
  // back to client (10, 20).
  POINT screen{10, 20};
  ClientToScreen(w, &screen);
  POINTL pt{screen.x, screen.y};
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(&data, 0, pt, &effect), S_OK);
  // Copy and move are offered, and the target accepts copy alone.
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(target->Drop(&data, 0, pt, &effect), S_OK);
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\users\\a b\\x.txt", "C:\\users"}));
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);

  // Anything without CF_HDROP is refused and reaches nobody.
  got.clear();
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // The data object offers no text format.
  EXPECT_NE(data.QueryGetData(&text), S_OK);
  // A well-formed block with no names: Drop still returns S_OK, but it reports no effect and never
  // calls the callback.
  HdropData empty(block(true, {}));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(&empty, 0, pt, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(got.empty());
  target->Release();
  DestroyWindow(w);
}

}  // namespace
}  // namespace fdsa::host::win32
