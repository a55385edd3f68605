// Reading files for the duplicate search: a handle opened with the sequential-scan hint and the
// last-access time frozen, and SHA-256 from BCrypt.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/hash.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {
namespace {

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

constexpr DWORD readAccess = 0x80000000;              // GENERIC_READ
constexpr DWORD readAndAttributes = 0x80000100;       // GENERIC_READ | FILE_WRITE_ATTRIBUTES
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD backupSequential = 0x0A000000;        // BACKUP_SEMANTICS | SEQUENTIAL_SCAN
constexpr size_t maxChunk = 1u << 30;                 // ReadFile counts in DWORDs

// Keeps reading until the buffer is full or the file ends; `at` < 0 reads from the current position.
Expected<size_t> fill(HANDLE h, std::span<std::byte> buf, int64_t at) {
  size_t got = 0;
  while (got < buf.size()) {
    DWORD want = static_cast<DWORD>(std::min(buf.size() - got, maxChunk));
    DWORD n = 0;
    OVERLAPPED ov{};
    OVERLAPPED* pov = nullptr;
    if (at >= 0) {
      const uint64_t off = static_cast<uint64_t>(at) + got;
      ov.Offset = static_cast<DWORD>(off);
      ov.OffsetHigh = static_cast<DWORD>(off >> 32);
      pov = &ov;
    }
    if (!ReadFile(h, buf.data() + got, want, &n, pov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(lastError());
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

HashFile::~HashFile() {
  if (h_ != invalid) CloseHandle(handleOf(h_));
}

HashFile& HashFile::operator=(HashFile&& o) noexcept {
  if (this != &o) {
    if (h_ != invalid) CloseHandle(handleOf(h_));
    h_ = std::exchange(o.h_, invalid);
  }
  return *this;
}

Expected<size_t> HashFile::read(std::span<std::byte> buf) { return fill(handleOf(h_), buf, -1); }

Expected<size_t> HashFile::readAt(std::span<std::byte> buf, int64_t offset) {
  return fill(handleOf(h_), buf, offset < 0 ? 0 : offset);
}

Expected<int64_t> HashFile::size() const {
  LARGE_INTEGER n;
  if (!GetFileSizeEx(handleOf(h_), &n)) return std::unexpected(lastError());
  return static_cast<int64_t>(n.QuadPart);
}

Expected<HashFile> openForHash(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(sysError(ERROR_INVALID_NAME));
  const std::wstring wide = toWide(longPath(path));
  HANDLE h = CreateFileW(wide.c_str(), readAndAttributes, shareAll, nullptr, OPEN_EXISTING,
                         backupSequential, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // All ones as the last-access time: reads through this handle leave it unchanged.
    FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
    SetFileTime(h, nullptr, &keep, nullptr);
  } else {
    h = CreateFileW(wide.c_str(), readAccess, shareAll, nullptr, OPEN_EXISTING, backupSequential, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastError());
  }
  HashFile f(reinterpret_cast<intptr_t>(h));
  // Backup semantics open folders too; they have no contents to compare.
  FILE_STANDARD_INFO info{};
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory)
    return std::unexpected(sysError(ERROR_DIRECTORY));
  return f;
}

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  void drop() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
  }
  ~State() { drop(); }
};

namespace {
// Opened once for the process and kept: BCrypt's providers are meant to be shared.
BCRYPT_ALG_HANDLE sha256() {
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE a = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&a, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) a = nullptr;
    return a;
  }();
  return alg;
}
Error cryptoError(const char* what, NTSTATUS st) {
  return Error(std::string("sha-256 ") + what + " failed", static_cast<int>(st));
}
}  // namespace

Sha256::Sha256() : s_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

Status Sha256::begin() {
  s_->drop();
  if (!sha256()) return std::unexpected(Error("sha-256 is not available"));
  NTSTATUS st = BCryptCreateHash(sha256(), &s_->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(st)) {
    s_->hash = nullptr;
    return std::unexpected(cryptoError("start", st));
  }
  return {};
}

Status Sha256::update(std::span<const std::byte> data) {
  // The pieces handed in are at most a few MiB, well inside ULONG.
  NTSTATUS st = BCryptHashData(s_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data())),
                               static_cast<ULONG>(data.size()), 0);
  if (!BCRYPT_SUCCESS(st)) return std::unexpected(cryptoError("update", st));
  return {};
}

Expected<Sha256Sum> Sha256::finish() {
  Sha256Sum sum;
  NTSTATUS st = BCryptFinishHash(s_->hash, sum.data(), static_cast<ULONG>(sum.size()), 0);
  s_->drop();
  if (!BCRYPT_SUCCESS(st)) return std::unexpected(cryptoError("finish", st));
  return sum;
}

}  // namespace fdsa::platform
