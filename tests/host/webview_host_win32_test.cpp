// The UI queue between the bridge's threads and the window's, with a real window and message loop.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "host/win32/dialogs.h"
#include "host/win32/ui_queue.h"
#include "host/win32/webview_host.h"

namespace fdsa::host::win32 {
namespace {

// pumpUntil drains the queue only when this message arrives. WM_APP values are free for an
// application's own messages, so system traffic to the window never triggers a drain.
constexpr UINT taskMessage = WM_APP + 7;

HWND messageWindow() {
  // HWND_MESSAGE makes a message-only window: it is never shown, but messages posted to it land in
  // the queue of the thread that created it, which is the test thread that pumps.
  return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Pumps messages, draining `q` on its message, until `done` holds.
template <class F>
void pumpUntil(UiQueue& q, F done) {
  MSG msg;
  while (!done()) {
    // Callers finish after their task ran: keep looking without blocking on an empty queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Only the queue's own message drains it; every message, this one included, is still
      // dispatched.
      if (msg.message == taskMessage) q.drain();
      DispatchMessageW(&msg);
    }
  }
}

// Four threads each block in runAndWait while this thread pumps. Each task records whether it ran
// on the thread that created the window, so onUi reaches 4 only if no task ran on its caller's
// thread.
TEST(UiQueue, OtherThreadsWorkRunsOnTheWindowThread) {
  HWND w = messageWindow();
  ASSERT_NE(w, nullptr);
  UiQueue q(w, taskMessage);
  DWORD uiThread = GetCurrentThreadId();
  std::atomic<int> finished{0};
  std::atomic<int> onUi{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      bool ran = q.runAndWait([&] {
        if (GetCurrentThreadId() == uiThread) ++onUi;
      });
      EXPECT_TRUE(ran);
      ++finished;
    });
  // A caller counts itself finished only after runAndWait has returned, so pumping stops once all
  // four tasks have run and released their waiters.
  pumpUntil(q, [&] { return finished == 4; });
  // Joining comes after pumping: the callers wait on this thread to run their tasks, so joining
  // first would leave them waiting on a thread that is not draining.
  for (auto& t : callers) t.join();
  EXPECT_EQ(onUi, 4);
  DestroyWindow(w);
}

// Nothing drains the queue in this test, so close() is the only thing that can release the blocked
// caller. runAndWait must then return false, and the task must never have run.
TEST(UiQueue, ClosingReleasesWaitersAndRefusesLaterWork) {
  HWND w = messageWindow();
  ASSERT_NE(w, nullptr);
  UiQueue q(w, taskMessage);
  std::atomic<bool> queued{false}, returned{false}, ranTask{false};
  std::thread caller([&] {
    queued = true;
    bool ran = q.runAndWait([&] { ranTask = true; });
    EXPECT_FALSE(ran);
    returned = true;
  });
  while (!queued) Sleep(1);
  Sleep(20);   // let the call reach the queue; the window thread never drains it
  q.close();   // as the window goes
  caller.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(ranTask);
  // Once closed, the queue refuses new work at once: both runAndWait and post return false instead
  // of queueing or blocking.
  EXPECT_FALSE(q.runAndWait([] {}));
  EXPECT_FALSE(q.post([] {}));
  DestroyWindow(w);
}

// A drain called from inside a running task must not start the task queued behind it. The nested
// task (3) runs only after the outer task has finished (2).
TEST(UiQueue, NestedDrainWaitsForTheOuterTask) {
  HWND w = messageWindow();
  ASSERT_NE(w, nullptr);
  UiQueue q(w, taskMessage);
  std::vector<int> order;
  q.post([&] {
    order.push_back(1);
    q.post([&] { order.push_back(3); });
    q.drain();  // a modal loop inside a task would do this
    order.push_back(2);
  });
  // The test thread never pumps here, so this one drain runs the outer task and then the task it
  // posted.
  q.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  DestroyWindow(w);
}

// Only http and https addresses with a host pass, with the scheme in any letter case. An empty
// host, a space or line break in the host, a file URL, a bare path, a script URL and empty text
// are all refused.
TEST(WebViewHost, OnlyWebAddressesGoToTheBrowser) {
  struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://ferncove.example/?utm=1", true}, {"HTTP://x.example", true}, {"http://", false},
      {"file:///C:/Windows/system32/calc.exe", false}, {"C:\\Windows\\notepad.exe", false},
      {"https://a b", false}, {"https://a\nb", false}, {"javascript:alert(1)", false}, {"", false},
  };
  // Streaming the URL names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.ok) << c.url;
}

// The extension comes from the first pattern of a semicolon list: "*.csv;*.txt" gives "csv". A
// wildcard extension, no extension at all, or a name that does not start with "*." gives empty
// text.
TEST(Dialogs, DefaultExtensionOfAFilter) {
  EXPECT_EQ(defaultExtension(L"*.html"), L"html");
  EXPECT_EQ(defaultExtension(L"*.csv;*.txt"), L"csv");
  EXPECT_EQ(defaultExtension(L"*.*"), L"");
  EXPECT_EQ(defaultExtension(L"*"), L"");
  EXPECT_EQ(defaultExtension(L"report.html"), L"");
}

TEST(Dialogs, ClipboardHoldsTheUnicodeText) {
  HWND w = messageWindow();
  ASSERT_NE(w, nullptr);
  // The input holds non-ASCII UTF-8 bytes, so the text read back matches the wide string below
  // only if the bytes were converted from UTF-8 to UTF-16.
  const char* text = "C:\\caf\xc3\xa9\\\xe6\x97\xa5\xe6\x9c\xac 1,234 files";
  ASSERT_TRUE(setClipboardText(w, text));
  ASSERT_TRUE(OpenClipboard(w));
  HANDLE h = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(h, nullptr);
  // The text is copied into a std::wstring before GlobalUnlock, because the locked pointer is
  // valid only while the memory stays locked.
  std::wstring got(static_cast<const wchar_t*>(GlobalLock(h)));
  GlobalUnlock(h);
  CloseClipboard();
  EXPECT_EQ(got, L"C:\\caf\u00e9\\\u65e5\u672c 1,234 files");
  DestroyWindow(w);
}

}  // namespace
}  // namespace fdsa::host::win32
