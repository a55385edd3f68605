#pragma once
// Little-endian fields of on-disk NTFS structures. Callers check the bounds; these only load.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fdsa::ntfs {

using Bytes = std::span<const std::byte>;
using MutBytes = std::span<std::byte>;

// Both targets (x86-64 Linux and Windows) are little-endian, so a field is a plain copy.
static_assert(std::endian::native == std::endian::little);

template <class T>
inline T loadLE(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint8_t le8(Bytes b, size_t at) { return static_cast<uint8_t>(b[at]); }
inline uint16_t le16(Bytes b, size_t at) { return loadLE<uint16_t>(b.data() + at); }
inline uint32_t le32(Bytes b, size_t at) { return loadLE<uint32_t>(b.data() + at); }
inline uint64_t le64(Bytes b, size_t at) { return loadLE<uint64_t>(b.data() + at); }
inline int64_t sle64(Bytes b, size_t at) { return static_cast<int64_t>(le64(b, at)); }

inline void storeLE16(std::byte* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

// Whether [at, at + n) lies inside a buffer of `size` bytes, without overflow.
inline bool fits(size_t size, size_t at, size_t n) { return at <= size && n <= size - at; }

inline constexpr uint64_t low48 = 0x0000FFFFFFFFFFFFull;

}  // namespace fdsa::ntfs
