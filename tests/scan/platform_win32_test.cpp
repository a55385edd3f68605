// The Windows platform layer's own behaviour: path forms, system error texts, listings by handle,
// UTF-16 names, owners and volumes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/tree.h"
#include "platform/files.h"
#include "platform/volume.h"
#include "platform/win32/wide.h"
#include "scan/model.h"

namespace fdsa {
namespace {

using fixtures::Tree;
using platform::Entry;

// Friendly text shared by both kinds of not-found system errors.
constexpr const char* notFound = "not found (deleted during the scan?)";

// Lists one folder into a map keyed by UTF-8 name; when seen is given, it counts how often each
// name is delivered, so a name repeated across buffer refills shows up; a failed listing is
// reported but still returns whatever was collected.
std::map<std::string, Entry> listAll(const std::string& dir, std::map<std::string, int>* seen = nullptr) {
  std::vector<std::byte> buf(platform::listBufferSize);
  std::map<std::string, Entry> got;
  auto st = platform::listDir(dir, buf, [&](Entry& e) {
    got[std::string(e.name)] = e;
    if (seen) ++(*seen)[std::string(e.name)];
  });
  EXPECT_TRUE(st) << dir << ": " << (st ? "" : st.error().text);
  return got;
}

TEST(LongPath, ExtendedLengthForms) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"C:\\x", "\\\\?\\C:\\x"},
      {"C:\\", "\\\\?\\C:\\"},
      {"C:/Data/sub dir", "\\\\?\\C:\\Data\\sub dir"},
      {"Z:\\tmp\\\xe6\x97\xa5\xe6\x9c\xac", "\\\\?\\Z:\\tmp\\\xe6\x97\xa5\xe6\x9c\xac"},
      {"\\\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"//server/share/dir", "\\\\?\\UNC\\server\\share\\dir"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::longPath(c.in), c.want) << c.in;
}

TEST(FriendlyErr, WindowsSystemCodes) {
  struct Case {
    int code;
    std::string want;
  } cases[] = {
      {ERROR_ACCESS_DENIED, "access denied"},            // 5
      {ERROR_FILE_NOT_FOUND, notFound},                  // 2
      {ERROR_PATH_NOT_FOUND, notFound},                  // 3
      {ERROR_SHARING_VIOLATION, "in use by another program"},  // 32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::friendlyErr(platform::sysError(c.code)), c.want) << c.code;
    // The same friendly text must appear whether the system error comes bare or wrapped in
    // context.
    EXPECT_EQ(platform::friendlyErr(Error::wrap("context", platform::sysError(c.code))), c.want) << c.code;
  }
  // Other codes keep the system's own message, on one line.
  for (int code : {static_cast<int>(ERROR_INVALID_PARAMETER), static_cast<int>(ERROR_DISK_FULL), 0x20001234}) {
    // An unmapped code keeps its code and the system's message, trimmed to one line with no
    // trailing space.
    const Error e = platform::sysError(code);
    EXPECT_EQ(e.code(), code);
    EXPECT_FALSE(e.text.empty()) << code;
    EXPECT_EQ(e.text.find_first_of("\r\n"), std::string::npos) << e.text;
    EXPECT_NE(e.text.back(), ' ') << e.text;
    EXPECT_EQ(platform::friendlyErr(e), e.text);
  }
  // Different codes must give different texts, so the message really comes from the system and not
  // from one fallback.
  EXPECT_NE(platform::sysError(ERROR_INVALID_PARAMETER).text, platform::sysError(ERROR_DISK_FULL).text);
}

TEST(ListDir, DeliversEntriesWithUTF8NamesAndNoDots) {
  Tree t;
  const int64_t when = 1'000'000'000;
  t.file("f.bin", 5000, when);
  t.dir("sub");
  // Creating x inside 日本 makes 日本 a folder, which is checked below.
  t.file("\xe6\x97\xa5\xe6\x9c\xac/x", 1);             // 日本
  t.file("caf\xc3\xa9 & 'more'.txt", 3);                // café & 'more'.txt
  t.file("smile \xf0\x9f\x98\x80", 2);                  // beyond U+FFFF: a surrogate pair on disk
  // A hard link may not be possible on this volume, so counts and fileID checks depend on whether
  // it was made.
  const bool linked = t.link("f.bin", "f2.bin");

  auto got = listAll(t.root());
  EXPECT_FALSE(got.contains(".") || got.contains(".."));
  EXPECT_EQ(got.size(), linked ? 6u : 5u);
  for (const char* name : {"f.bin", "sub", "\xe6\x97\xa5\xe6\x9c\xac", "caf\xc3\xa9 & 'more'.txt", "smile \xf0\x9f\x98\x80"})
    EXPECT_TRUE(got.contains(name)) << name;

  const Entry& f = got["f.bin"];
  EXPECT_FALSE(f.isDir());
  EXPECT_FALSE(f.isLink());
  EXPECT_EQ(f.size, 5000);
  EXPECT_GE(f.alloc, 5000);
  // Times are 100-nanosecond ticks since 1601, 11644473600 seconds before the Unix epoch the
  // fixture's time counts from.
  EXPECT_EQ(f.mtime, (when + 11644473600LL) * 10000000LL);
  EXPECT_NE(f.fileID, 0u);
  // The listing does not give the number of names: every file goes through the hard-link set.
  EXPECT_EQ(f.linkCount, 0u);
  EXPECT_TRUE(f.mayHaveOtherNames());
  if (linked) {
    EXPECT_EQ(f.fileID, got["f2.bin"].fileID);
  }
  // Distinct files must have distinct fileIDs.
  EXPECT_NE(f.fileID, got["caf\xc3\xa9 & 'more'.txt"].fileID);

  const Entry& sub = got["sub"];
  EXPECT_TRUE(sub.isDir());
  EXPECT_FALSE(sub.isLink());
  EXPECT_EQ(got["smile \xf0\x9f\x98\x80"].size, 2);
  EXPECT_TRUE(got["\xe6\x97\xa5\xe6\x9c\xac"].isDir());
}

TEST(ListDir, FolderLargerThanOneBufferIsDeliveredCompletely) {
  Tree t;
  t.dir("big");
  // Records take about 100 bytes plus the name in UTF-16: a few hundred fill one 64 KiB buffer.
  const int n = 1500;
  auto name = [](int i) {
    return (i % 3 == 0 ? std::string("\xc3\xa9l\xc3\xa9ment-") : std::string("entry-with-a-longish-name-")) +
           std::to_string(i);
  };
  for (int i = 0; i < n; ++i) t.touch("big/" + name(i));
  std::map<std::string, int> seen;
  auto got = listAll(t.path("big"), &seen);
  EXPECT_EQ(got.size(), static_cast<size_t>(n));
  // Each name exactly once: no entry lost or repeated when the listing refills its buffer.
  for (int i = 0; i < n; ++i) EXPECT_EQ(seen[name(i)], 1) << name(i);
}

TEST(ListDir, MissingFoldersAreNotFound) {
  Tree t;
  std::vector<std::byte> buf(platform::listBufferSize);
  // The second path's parent is missing too, which may give a different system code; both must
  // read as not found.
  for (const std::string& p : {t.path("missing"), t.path("missing/deeper")}) {
    auto st = platform::listDir(p, buf, [](Entry&) { ADD_FAILURE() << "no entry expected"; });
    ASSERT_FALSE(st) << p;
    EXPECT_EQ(platform::friendlyErr(st.error()), notFound) << p;
  }
}

TEST(NormalizeRoot, WindowsForms) {
  const std::string here = fixtures::utf8(std::filesystem::current_path());
  struct Case {
    std::string in, want;
  } cases[] = {
      {"D:", "D:\\"},
      {"C:\\", "C:\\"},
      {"C:\\Data\\..\\Temp", "C:\\Temp"},
      {"C:/Data/./x", "C:\\Data\\x"},
      {"  C:\\Temp  ", "C:\\Temp"},
      {"C:\\Data\\..\\..\\..", "C:\\"},
      {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
      {"rel\\a", here + "\\rel\\a"},
      {"rel/a", here + "\\rel\\a"},
  };
  for (const auto& c : cases) {
    auto got = normalizeRoot(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Wide, UTF16UnitsAsUTF8) {
  struct Case {
    std::wstring units;
    size_t count;
    std::string want;
  } cases[] = {
      {L"", 0, ""},
      {L"abc", 0, ""},
      {L"abc", 2, "ab"},
      {L"caf\u00e9", 4, "caf\xc3\xa9"},
      {L"\u65e5\u672c", 2, "\xe6\x97\xa5\xe6\x9c\xac"},
      {L"\xD83D\xDE00", 2, "\xf0\x9f\x98\x80"},              // a surrogate pair
      {L"\xD83D\xDE00", 1, "\xef\xbf\xbd"},                  // the pair cut by the count
      {L"a\xD83D" L"b", 3, "a\xef\xbf\xbd" "b"},             // high surrogate alone
      {L"a\xDE00\xD83D", 3, "a\xef\xbf\xbd\xef\xbf\xbd"},    // low before high: both alone
      {std::wstring(L"x\0y", 3), 3, std::string("x\0y", 3)},  // the count rules, not a terminator
  };
  // Exactly count units are converted: a surrogate cut off or left unpaired becomes U+FFFD (EF BF
  // BD), and a NUL inside the count is kept.
  for (const auto& c : cases) EXPECT_EQ(platform::utf16At(c.units.data(), c.count), c.want) << c.want;

  // Back to UTF-16: bytes that form no character become U+FFFD.
  EXPECT_EQ(platform::toWide("caf\xc3\xa9 \xf0\x9f\x98\x80"), L"caf\u00e9 \xD83D\xDE00");
  EXPECT_EQ(platform::toWide("bad\xff" "end"), L"bad\uFFFDend");
}

TEST(Owner, SIDTextsAndAccountNames) {
  Tree t;
  t.file("a", 1);
  const std::string sid = platform::ownerSID(t.path("a"), Entry{});
  // An existing file's owner is a SID text, or "(unknown)" when it cannot be read.
  EXPECT_TRUE(sid.starts_with("S-1-") || sid == "(unknown)") << sid;
  EXPECT_EQ(platform::ownerSID(t.path("missing"), Entry{}), "(unknown)");
  EXPECT_EQ(platform::accountName("S-1-5-18"), "NT AUTHORITY\\SYSTEM");
  // Texts that are not SIDs, or SIDs with no account found, come back unchanged.
  for (const char* kept : {"(unknown)", "not a SID", "S-1-5-21-1-2-3-4000"})
    EXPECT_EQ(platform::accountName(kept), kept);
}

TEST(VolumeInfo, FileSystemOfTheDrive) {
  Tree t;
  auto v = platform::volumeInfo(t.root());
  EXPECT_FALSE(v.fileSystem.empty());
  // The hard-link check is on only for NTFS.
  EXPECT_EQ(v.hardLinkCheck, v.fileSystem == "NTFS") << v.fileSystem;

  // A drive letter that is not in use.
  const DWORD drives = GetLogicalDrives();
  char letter = 0;
  // Bit c - 'A' of the drive mask is set for each letter in use; the search takes the first free
  // letter from Q to Y and fails the test if there is none.
  for (char c = 'Q'; c <= 'Y' && !letter; ++c)
    if (!(drives & (1u << (c - 'A')))) letter = c;
  ASSERT_NE(letter, 0);
  auto none = platform::volumeInfo(std::string(1, letter) + ":\\data");
  EXPECT_EQ(none.fileSystem, "");
  EXPECT_FALSE(none.hardLinkCheck);
}

TEST(RealAlloc, TheVolumesFigureOrTheListedOne) {
  Tree t;
  t.file("f", 5000);
  // When the file cannot be queried, the given figure is returned as is.
  EXPECT_EQ(platform::realAlloc(t.path("missing"), 1234), 1234);
  const int64_t got = platform::realAlloc(t.path("f"), -1);
  EXPECT_GE(got, 0);
  // The volume's figure for a 5000-byte file is expected between 0 and 8192 bytes.
  EXPECT_LE(got, 8192);
}

}  // namespace
}  // namespace fdsa
