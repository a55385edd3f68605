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

std::vector<unsigned char> block(bool wide, const std::vector<std::wstring>& names, bool endList = true) {
  DROPFILES head{};
  head.pFiles = sizeof(DROPFILES);
  head.fWide = wide;
  std::vector<unsigned char> out(sizeof head);
  std::memcpy(out.data(), &head, sizeof head);
  auto put = [&](const std::wstring& s) {
    for (wchar_t c : s) {
      if (wide) {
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
  auto unended = block(true, {L"C:\\a", L"C:\\b"}, false);
  EXPECT_EQ(pathsFromDropFiles(unended.data(), unended.size()), (std::vector<std::string>{"C:\\a", "C:\\b"}));
  auto cut = block(true, {L"C:\\a", L"C:\\bbbb"});
  cut.resize(cut.size() - 6);  // ends inside the second name
  EXPECT_EQ(pathsFromDropFiles(cut.data(), cut.size()), (std::vector<std::string>{"C:\\a"}));
  auto odd = block(true, {L"C:\\a"});
  odd.resize(odd.size() - 1);  // half a character at the end
  EXPECT_EQ(pathsFromDropFiles(odd.data(), odd.size()), (std::vector<std::string>{"C:\\a"}));

  auto bad = block(true, {L"C:\\a"});
  DROPFILES head;
  std::memcpy(&head, bad.data(), sizeof head);
  for (DWORD offset : {DWORD{0}, DWORD{4}, static_cast<DWORD>(bad.size()), DWORD{0xffffffff}}) {
    head.pFiles = offset;
    std::memcpy(bad.data(), &head, sizeof head);
    EXPECT_TRUE(pathsFromDropFiles(bad.data(), bad.size()).empty()) << offset;
  }
  EXPECT_TRUE(pathsFromDropFiles(bad.data(), sizeof(DROPFILES) - 1).empty());
  EXPECT_TRUE(pathsFromDropFiles(nullptr, 100).empty());
}

}  // namespace
}  // namespace fdsa::host::win32
