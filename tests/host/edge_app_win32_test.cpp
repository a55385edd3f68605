/*
 * Tests how Edge is started as an app window. quoteArg must quote each argument so that
 * CommandLineToArgvW reads it back unchanged. edgeCommandLine must give, in order, the executable,
 * the app URL, a profile folder of its own and two first-run flags. unquotePath strips surrounding
 * quotes and blanks, and findEdge reports a fixed message when Edge is absent.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "host/win32/edge_app.h"

namespace fdsa::host::win32 {
namespace {

// The system's own parser of command lines, which Chromium uses too.
std::vector<std::wstring> parse(const std::wstring& line) {
  int n = 0;
  // CommandLineToArgvW returns one allocation that LocalFree releases, and argv[0] is the program
  // name.
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::wstring> out;
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

TEST(EdgeApp, QuotedArgumentsReadBackUnchanged) {
  const wchar_t* args[] = {
      L"plain",
      L"two words",
      L"",
      L"tab\there",
      L"quote\"inside",
      L"\"",
      L"ends with backslash\\",
      L"C:\\Program Files\\",
      L"C:\\path\\with\\\\double",
      L"slashes\\\\\"then quote",
      L"--app=http://127.0.0.1:49152/?token=abcDEF0123456789_-",
      L"--user-data-dir=C:\\Users\\J\u00f6rg Smith\\AppData\\Local\\Ferncove Disk Space Analyzer\\Edge",
      L"&|<>^%!()",
  };
  std::wstring line = L"prog.exe";
  for (const wchar_t* a : args) line += L" " + quoteArg(a);
  std::vector<std::wstring> got = parse(line);
  // The extra entry is prog.exe itself.
  ASSERT_EQ(got.size(), std::size(args) + 1) << line;
  for (size_t i = 0; i < std::size(args); ++i) EXPECT_EQ(got[i + 1], args[i]) << i;
  // An argument that needs no quoting is passed unchanged.
  EXPECT_EQ(quoteArg(L"plain"), L"plain");
  // A trailing backslash inside quotes is doubled so it can't escape the closing quote: `a b\`
  // becomes "a b\\".
  EXPECT_EQ(quoteArg(L"a b\\"), L"\"a b\\\\\"");
}

TEST(EdgeApp, CommandLineNamesTheAppAndItsOwnProfile) {
  std::wstring exe = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
  std::wstring url = L"http://127.0.0.1:50000/?token=0123456789abcdef0123456789abcdef";
  std::wstring data = L"C:\\Users\\A B\\AppData\\Local\\Ferncove Disk Space Analyzer\\Edge";
  std::vector<std::wstring> got = parse(edgeCommandLine(exe, url, data));
  std::vector<std::wstring> want = {exe, L"--app=" + url, L"--user-data-dir=" + data, L"--no-first-run",
                                    L"--no-default-browser-check"};
  EXPECT_EQ(got, want);
}

TEST(EdgeApp, AppPathsValuesLoseTheirQuotes) {
  EXPECT_EQ(unquotePath(L"\"C:\\Program Files\\msedge.exe\""), L"C:\\Program Files\\msedge.exe");
  EXPECT_EQ(unquotePath(L"  C:\\Edge\\msedge.exe "), L"C:\\Edge\\msedge.exe");
  // A lone quote is not a pair, so it is kept.
  EXPECT_EQ(unquotePath(L"\""), L"\"");
  EXPECT_EQ(unquotePath(L""), L"");
}

TEST(EdgeApp, MissingEdgeIsAnError) {
  auto edge = findEdge();
  // With Edge present there is no error to check.
  if (edge) GTEST_SKIP() << "Microsoft Edge is installed here";
  EXPECT_EQ(edge.error().text, "Microsoft Edge is not installed");
}

}  // namespace
}  // namespace fdsa::host::win32
