// Changes below a folder: ReadDirectoryChangesW on the folder with its subtree, which needs no
// elevation. Each record names an entry by its path below the folder; its folder is what changed.
#include <windows.h>

#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/watch.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {
namespace {

// One thread keeps a single overlapped ReadDirectoryChangesW armed and collects the changed
// folders. It waits out the gather delay after the first change, then hands them to onChanges_ in
// one batch. The destructor signals stop_ and joins, so the callback never runs after destruction.
class DirChangesFeed final : public ChangeFeed {
 public:
  DirChangesFeed(HANDLE dir, HANDLE done, HANDLE stop, std::string root, std::chrono::milliseconds gather,
                 ChangeFn f)
      : dir_(dir), done_(done), stop_(stop), root_(std::move(root)), gather_(gather), onChanges_(std::move(f)),
        buf_(64 * 1024 / sizeof(DWORD)) {
    thread_ = std::thread([this] { run(); });
  }
  ~DirChangesFeed() override {
    SetEvent(stop_.get());
    thread_.join();
  }
  WatchState state() const override { return {"ReadDirectoryChangesW", 0, false}; }

 private:
  // Resets the OVERLAPPED and issues a new read. Each read reports only once, so this must be
  // repeated after every completion. TRUE covers the whole subtree.
  bool arm() {
    ZeroMemory(&ov_, sizeof ov_);
    ov_.hEvent = done_.get();
    constexpr DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                             FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;
    return ReadDirectoryChangesW(dir_.get(), buf_.data(), static_cast<DWORD>(buf_.size() * sizeof(DWORD)), TRUE,
                                 filter, nullptr, &ov_, nullptr) != 0;
  }

  // The records of one completed read into the gathering: each entry's folder, below the root.
  void take(DWORD bytes) {
    if (bytes == 0) {  // the system's buffer overflowed: anything may have changed
      lost_ = true;
      return;
    }
    const auto* base = reinterpret_cast<const std::byte*>(buf_.data());
    for (DWORD off = 0;;) {
      const auto* r = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + off);
      // FileNameLength is in bytes. For example, "a\b\x.txt" records "a\b". A name directly in the
      // root records the empty string, which run maps to root_.
      std::wstring_view name(r->FileName, r->FileNameLength / sizeof(wchar_t));
      const size_t slash = name.rfind(L'\\');
      // The set keeps one entry per folder however many changes it had.
      dirs_.insert(std::wstring(slash == std::wstring_view::npos ? std::wstring_view{} : name.substr(0, slash)));
      if (r->NextEntryOffset == 0) break;
      off += r->NextEntryOffset;
    }
  }

  void run() {
    // If the first read cannot be armed, the thread ends at once and no changes are ever reported.
    if (!arm()) return;
    HANDLE waits[2] = {done_.get(), stop_.get()};
    ULONGLONG due = 0;
    for (;;) {
      DWORD timeout = INFINITE;
      if (due != 0) {
        const ULONGLONG now = GetTickCount64();
        // The wait lasts until the gather deadline, or returns at once when the deadline has
        // passed.
        timeout = now >= due ? 0 : static_cast<DWORD>(due - now);
      }
      const DWORD w = WaitForMultipleObjects(2, waits, FALSE, timeout);
      if (w == WAIT_OBJECT_0 + 1 || w == WAIT_FAILED) break;
      if (w == WAIT_OBJECT_0) {
        DWORD bytes = 0;
        if (!GetOverlappedResult(dir_.get(), &ov_, &bytes, FALSE)) break;  // the folder is gone
        take(bytes);
        // The window starts at a batch's first change and is not extended. For example, with 500
        // ms, changes at 0 and 400 are both reported at 500.
        if (due == 0) due = GetTickCount64() + static_cast<ULONGLONG>(gather_.count());
        if (!arm()) break;
      }
      // Also reached after a timeout with no new record.
      if (due != 0 && GetTickCount64() >= due) {
        Changes c;
        c.lost = lost_;
        for (const std::wstring& d : dirs_) c.folders.push_back(d.empty() ? root_ : joinPath(root_, fromWide(d)));
        dirs_.clear();
        lost_ = false;
        due = 0;
        // The callback runs on the feed's own thread.
        onChanges_(std::move(c));
      }
    }
    // The outstanding read is cancelled and awaited, so the system stops writing into buf_ and ov_
    // before they are destroyed.
    CancelIoEx(dir_.get(), &ov_);
    DWORD ignored = 0;
    GetOverlappedResult(dir_.get(), &ov_, &ignored, TRUE);
  }

  Handle dir_, done_, stop_;
  std::string root_;
  std::chrono::milliseconds gather_;
  ChangeFn onChanges_;
  std::vector<DWORD> buf_;  // DWORD-aligned, as the records must be
  OVERLAPPED ov_{};
  std::unordered_set<std::wstring> dirs_;
  bool lost_ = false;
  std::thread thread_;
};

}  // namespace

Expected<std::unique_ptr<ChangeFeed>> watchTree(const std::string& root, std::chrono::milliseconds gather,
                                                ChangeFn onChanges) {
  const std::wstring wide = toWide(longPath(root));
  // FILE_FLAG_OVERLAPPED lets the read run asynchronously against the done event.
  HANDLE dir = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return std::unexpected(sysError(static_cast<int>(GetLastError())));
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // On failure, every handle made so far is closed before returning.
  if (!done || !stop) {
    const int code = static_cast<int>(GetLastError());
    if (done) CloseHandle(done);
    if (stop) CloseHandle(stop);
    CloseHandle(dir);
    return std::unexpected(sysError(code));
  }
  // The feed owns the handles from here.
  return std::make_unique<DirChangesFeed>(dir, done, stop, root, gather, std::move(onChanges));
}

}  // namespace fdsa::platform
