#pragma once
// Reading files for the duplicate search, and SHA-256 (posix/hash.cpp, win32/hash.cpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/error.h"

namespace fdsa::platform {

// A file opened for sequential reading by the duplicate search; closed when destroyed.
class HashFile {
 public:
  HashFile() = default;
  ~HashFile();
  HashFile(HashFile&& o) noexcept : h_(std::exchange(o.h_, invalid)) {}
  HashFile& operator=(HashFile&& o) noexcept;
  HashFile(const HashFile&) = delete;
  HashFile& operator=(const HashFile&) = delete;

  // Fills `buf` from the current position as far as the file goes; fewer bytes only at its end.
  Expected<size_t> read(std::span<std::byte> buf);
  // The same from `offset`.
  Expected<size_t> readAt(std::span<std::byte> buf, int64_t offset);
  // The file's size now.
  Expected<int64_t> size() const;

 private:
  friend Expected<HashFile> openForHash(const std::string& path);
  static constexpr intptr_t invalid = -1;
  explicit HashFile(intptr_t h) : h_(h) {}
  intptr_t h_ = invalid;  // a descriptor or a HANDLE
};

// Opens a regular file for reading with the sequential hint, keeping its last-access time
// unchanged where the system allows it.
Expected<HashFile> openForHash(const std::string& path);

using Sha256Sum = std::array<uint8_t, 32>;

// A SHA-256 context, reused from one file to the next.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Status begin();
  Status update(std::span<const std::byte> data);
  Expected<Sha256Sum> finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// SHA-256 of one piece of bytes.
inline Expected<Sha256Sum> sha256Of(std::span<const std::byte> data) {
  Sha256 h;
  if (auto st = h.begin(); !st) return std::unexpected(st.error());
  if (auto st = h.update(data); !st) return std::unexpected(st.error());
  return h.finish();
}

}  // namespace fdsa::platform
