#include <gtest/gtest.h>

#include "host/win32/runtime_locator.h"

namespace fdsa::host::win32 {
namespace {

TEST(RuntimeLocator, ParsesOnlyFourPartVersions) {
  struct {
    const wchar_t* text;
    bool ok;
    RuntimeVersion want;
  } cases[] = {
      {L"120.0.2210.91", true, {120, 0, 2210, 91}},
      {L"86.0.616.0", true, {86, 0, 616, 0}},
      {L"0.0.0.0", true, {0, 0, 0, 0}},
      {L"999999999.1.2.3", true, {999999999, 1, 2, 3}},
      {L"1234567890.1.2.3", false, {}},  // more than 9 digits
      {L"120.0.2210", false, {}},
      {L"120.0.2210.91.5", false, {}},
      {L"120..2210.91", false, {}},
      {L".0.2210.91", false, {}},
      {L"120.0.2210.", false, {}},
      {L"120.0.2210.91 ", false, {}},
      {L"-1.0.0.0", false, {}},
      {L"120.0.2210.9a", false, {}},
      {L"", false, {}},
      {L"Application", false, {}},
  };
  for (const auto& c : cases) {
    auto v = parseRuntimeVersion(c.text);
    // The case is identified by its pointer, since the wide text isn't printed here.
    EXPECT_EQ(v.has_value(), c.ok) << "case " << static_cast<const void*>(c.text);
    // Parts are compared only when both the expected result and the parse succeed.
    if (v && c.ok) {
      EXPECT_EQ(*v, c.want);
    }
  }
}

TEST(RuntimeLocator, OldestRuntimeComparedOnAllFourParts) {
  struct {
    RuntimeVersion v;
    bool ok;
  } cases[] = {
      {{86, 0, 616, 0}, true},   {{86, 0, 616, 1}, true},  {{86, 0, 617, 0}, true},
      {{86, 1, 0, 0}, true},     {{87, 0, 0, 0}, true},    {{120, 0, 2210, 91}, true},
      {{86, 0, 615, 99}, false}, {{86, 0, 0, 0}, false},   {{86, 0, 580, 0}, false},
      {{85, 9, 999, 9}, false},  {{0, 0, 0, 0}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtimeNewEnough(c.v), c.ok) << c.v[0] << "." << c.v[1] << "." << c.v[2] << "." << c.v[3];
}

TEST(RuntimeLocator, FolderPieces) {
  EXPECT_EQ(lastPathComponent(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91"),
            L"120.0.2210.91");
  // Trailing backslashes are skipped before the last name is taken.
  EXPECT_EQ(lastPathComponent(L"C:\\x\\120.0.1.2\\\\"), L"120.0.1.2");
  EXPECT_EQ(lastPathComponent(L"120.0.1.2"), L"120.0.1.2");
  EXPECT_EQ(lastPathComponent(L""), L"");
  EXPECT_EQ(joinPath(L"C:\\a", L"b"), L"C:\\a\\b");
  // A trailing separator is not doubled.
  EXPECT_EQ(joinPath(L"C:\\a\\", L"b"), L"C:\\a\\b");
  EXPECT_EQ(clientDllPath(L"C:\\rt\\120.0.1.2"), L"C:\\rt\\120.0.1.2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

TEST(RuntimeLocator, NoRuntimeUnderThisTestIsAnError) {
  // Wine has no WebView2 runtime: the search must say so rather than find something half-there.
  auto r = findRuntime();
  if (r) GTEST_SKIP() << "a WebView2 runtime is installed here";
  EXPECT_EQ(r.error().text, "no WebView2 runtime is installed");
}

}  // namespace
}  // namespace fdsa::host::win32
