/*
 * Tells how a scan file is packed: by its name's ending when written, by its first bytes when
 * read. Name endings match whatever the path's case; content checks fall back to plain whenever no
 * known magic matches, also for an empty or short head.
 */
#include "scan/scanfile/codec.h"

#include <algorithm>
#include <array>

namespace fdsa::scanfile {
namespace {
// Lowercases only the path's ASCII capitals, so tail must be given in lowercase; ".GZ" then
// matches ".gz".
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b); });
}

template <size_t N>
bool startsWith(std::span<const std::byte> head, const std::array<unsigned char, N>& magic) {
  if (head.size() < N) return false;
  for (size_t i = 0; i < N; ++i)
    if (static_cast<unsigned char>(head[i]) != magic[i]) return false;
  return true;
}

constexpr std::array<unsigned char, 2> gzipMagic{0x1f, 0x8b};
constexpr std::array<unsigned char, 4> zstdMagic{0x28, 0xb5, 0x2f, 0xfd};
constexpr std::array<unsigned char, 3> zstdSkippableTail{0x2a, 0x4d, 0x18};
constexpr std::array<unsigned char, 6> xzMagic{0xfd, '7', 'z', 'X', 'Z', 0x00};
constexpr std::array<unsigned char, 3> bzip2Magic{'B', 'Z', 'h'};
}  // namespace

Codec codecForName(std::string_view path) {
  if (endsWith(path, ".gz")) return Codec::Gzip;
  if (endsWith(path, ".zst")) return Codec::Zstd;
  return Codec::Plain;
}

std::string_view unwrittenPacking(std::string_view path) {
  // The ending comes back as the path spells it, so "SCAN.XZ" gives ".XZ".
  static constexpr std::string_view unwritten[] = {".xz", ".lzma", ".bz2", ".lz4", ".lz", ".br", ".zip", ".7z", ".z"};
  for (std::string_view ext : unwritten)
    if (endsWith(path, ext)) return path.substr(path.size() - ext.size());
  return {};
}

Expected<Codec> codecOfContent(std::span<const std::byte> head) {
  if (startsWith(head, gzipMagic)) return Codec::Gzip;
  // A zstd file may open with a skippable frame (its magic 0x184D2A50 to 0x184D2A5F, little-endian).
  const bool skippable = head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 &&
                         startsWith(head.subspan(1), zstdSkippableTail);
  if (startsWith(head, zstdMagic) || skippable) {
    // A zstd head fails here, not read as plain, when the build lacks zstd.
    if (!zstdAvailable()) return fail("the file is zstd-compressed, and this build reads no zstd: unpack it first");
    return Codec::Zstd;
  }
  if (startsWith(head, xzMagic)) return fail("the file is xz-compressed: unpack it first, or pack it with gzip or zstd");
  if (startsWith(head, bzip2Magic))
    return fail("the file is bzip2-compressed: unpack it first, or pack it with gzip or zstd");
  return Codec::Plain;
}

bool zstdAvailable() {
#ifdef FDSA_HAVE_ZSTD
  return true;
#else
  return false;
#endif
}

std::string_view codecName(Codec c) {
  switch (c) {
    case Codec::Gzip: return "gzip";
    case Codec::Zstd: return "zstd";
    case Codec::Plain: break;
  }
  // Also reached by any value outside the enum.
  return "plain";
}

}  // namespace fdsa::scanfile
