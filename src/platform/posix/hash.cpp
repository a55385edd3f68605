// Reading files for the duplicate search: plain descriptors with read-ahead advice, and SHA-256
// from OpenSSL's EVP interface, which uses the CPU's SHA instructions where there are some.
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/hash.h"
#include "platform/posix/longpath.h"

namespace fdsa::platform {
namespace {

int fdOf(intptr_t h) { return static_cast<int>(h); }

// Retries reads cut short by a signal and keeps reading until the buffer is full or the file ends.
template <class Read>
Expected<size_t> fill(std::span<std::byte> buf, Read&& readSome) {
  size_t got = 0;
  while (got < buf.size()) {
    ssize_t n = readSome(buf.data() + got, buf.size() - got, got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sysError(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

HashFile::~HashFile() {
  if (h_ != invalid) close(fdOf(h_));
}

HashFile& HashFile::operator=(HashFile&& o) noexcept {
  if (this != &o) {
    if (h_ != invalid) close(fdOf(h_));
    h_ = std::exchange(o.h_, invalid);
  }
  return *this;
}

Expected<size_t> HashFile::read(std::span<std::byte> buf) {
  return fill(buf, [&](std::byte* p, size_t n, size_t) { return ::read(fdOf(h_), p, n); });
}

Expected<size_t> HashFile::readAt(std::span<std::byte> buf, int64_t offset) {
  return fill(buf, [&](std::byte* p, size_t n, size_t got) {
    return ::pread(fdOf(h_), p, n, static_cast<off_t>(offset + static_cast<int64_t>(got)));
  });
}

Expected<int64_t> HashFile::size() const {
  struct stat st;
  if (fstat(fdOf(h_), &st) != 0) return std::unexpected(sysError(errno));
  return static_cast<int64_t>(st.st_size);
}

Expected<HashFile> openForHash(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(sysError(EINVAL));
  // O_NONBLOCK: a candidate replaced by a FIFO must not block the open. O_NOATIME needs the
  // file's owner (or CAP_FOWNER); others read it the ordinary way.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = openLong(path, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openLong(path, flags);
  if (fd < 0) return std::unexpected(sysError(errno));
  HashFile f(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return std::unexpected(sysError(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(sysError(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(Error("not a regular file"));
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return f;
}

namespace {

// libcrypto is loaded when the first file is hashed, not with the program: its relocations cost
// every start a few milliseconds, and most scans never hash.
struct Crypto {
  decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
  decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
  decltype(&EVP_DigestInit_ex2) init = nullptr;
  decltype(&EVP_DigestUpdate) update = nullptr;
  decltype(&EVP_DigestFinal_ex) finish = nullptr;
  // Fetched once: an implicit fetch on every begin would look the algorithm up again per file.
  const EVP_MD* sha256 = nullptr;
  std::string failure;  // why it could not be loaded; empty when it was
};

template <class F>
bool symbol(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

const Crypto& crypto() {
  static const Crypto loaded = [] {
    Crypto c;
    const std::string soname = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    void* lib = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process's life
    if (!lib) {
      const char* why = dlerror();
      c.failure = why ? why : soname + " not found";
      return c;
    }
    decltype(&EVP_MD_fetch) fetch = nullptr;
    if (!symbol(lib, "EVP_MD_CTX_new", c.ctxNew) || !symbol(lib, "EVP_MD_CTX_free", c.ctxFree) ||
        !symbol(lib, "EVP_DigestInit_ex2", c.init) || !symbol(lib, "EVP_DigestUpdate", c.update) ||
        !symbol(lib, "EVP_DigestFinal_ex", c.finish) || !symbol(lib, "EVP_MD_fetch", fetch)) {
      c.failure = soname + " lacks the SHA-256 functions";
      return c;
    }
    c.sha256 = fetch(nullptr, "SHA256", nullptr);
    if (!c.sha256) c.failure = soname + " has no SHA-256";
    return c;
  }();
  return loaded;
}

Error cryptoError(const char* what) {
  const std::string& failure = crypto().failure;
  return Error(std::string("sha-256 ") + what + " failed" + (failure.empty() ? "" : ": " + failure));
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = crypto().ctxNew ? crypto().ctxNew() : nullptr;
  ~State() {
    if (ctx) crypto().ctxFree(ctx);
  }
};

Sha256::Sha256() : s_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

Status Sha256::begin() {
  if (!s_->ctx || !crypto().sha256 || crypto().init(s_->ctx, crypto().sha256, nullptr) != 1)
    return std::unexpected(cryptoError("start"));
  return {};
}

Status Sha256::update(std::span<const std::byte> data) {
  if (!s_->ctx || crypto().update(s_->ctx, data.data(), data.size()) != 1) return std::unexpected(cryptoError("update"));
  return {};
}

Expected<Sha256Sum> Sha256::finish() {
  Sha256Sum sum;
  unsigned int n = 0;
  if (!s_->ctx || crypto().finish(s_->ctx, sum.data(), &n) != 1 || n != sum.size())
    return std::unexpected(cryptoError("finish"));
  return sum;
}

}  // namespace fdsa::platform
