#pragma once
// The attributes of a file record and the fields of an attribute header. Every accessor checks
// its offset against the attribute's length: a field that does not fit reads as absent or 0.
#include <algorithm>
#include <string_view>

#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

inline constexpr uint32_t typeStandardInfo = 0x10;
inline constexpr uint32_t typeAttributeList = 0x20;
inline constexpr uint32_t typeFileName = 0x30;
inline constexpr uint32_t typeData = 0x80;
inline constexpr uint32_t typeBitmap = 0xB0;
inline constexpr uint32_t typeReparsePoint = 0xC0;
inline constexpr uint32_t typeEnd = 0xFFFFFFFF;

inline constexpr uint16_t flagCompressed = 0x0001;
inline constexpr uint16_t flagSparse = 0x8000;

// One attribute, as walkAttrs hands it over: at least 16 bytes, all inside the record.
struct Attr {
  uint32_t type = 0;
  Bytes b;

  uint64_t u64(size_t at) const { return fits(b.size(), at, 8) ? le64(b, at) : 0; }
  int64_t s64(size_t at) const { return static_cast<int64_t>(u64(at)); }
  uint16_t u16(size_t at) const { return fits(b.size(), at, 2) ? le16(b, at) : 0; }

  bool nonResident() const { return le8(b, 8) != 0; }
  size_t nameLen() const { return le8(b, 9); }  // UTF-16 units
  bool named() const { return nameLen() != 0; }
  bool nameInside() const { return fits(b.size(), le16(b, 10), 2 * nameLen()); }
  Bytes name() const { return nameInside() ? b.subspan(le16(b, 10), 2 * nameLen()) : Bytes{}; }
  uint16_t flags() const { return le16(b, 12); }

  // The resident value; false when the attribute has none that fits.
  bool value(Bytes& v) const {
    if (b.size() < 24) return false;
    const size_t len = le32(b, 16), off = le16(b, 20);
    if (!fits(b.size(), off, len)) return false;
    v = b.subspan(off, len);
    return true;
  }

  // Non-resident header fields; the callers check the attribute's length first.
  uint64_t lowestVcn() const { return u64(16); }
  Bytes runList() const {
    const size_t off = u16(32);
    return b.size() >= 34 && off <= b.size() ? b.subspan(off) : Bytes{};
  }
  int64_t allocated() const { return s64(40); }
  int64_t dataSize() const { return s64(48); }
  int64_t initialized() const { return s64(56); }
  int64_t compressed() const { return s64(64); }

  // Whether the attribute's name is exactly `ascii` (case-sensitive).
  bool nameIs(std::string_view ascii) const {
    if (nameLen() != ascii.size() || !nameInside()) return false;
    Bytes n = name();
    for (size_t i = 0; i < ascii.size(); ++i)
      if (le16(n, 2 * i) != static_cast<unsigned char>(ascii[i])) return false;
    return true;
  }
};

// Calls visit(Attr) for each attribute of a record, in order, within the smaller of the record's
// length and its bytes-in-use field. Stops at the end marker or at the first attribute whose
// length is below 16 or runs past that limit.
template <class F>
void walkAttrs(Bytes rec, F&& visit) {
  if (rec.size() < 28) return;
  const size_t limit = std::min<size_t>(le32(rec, 24), rec.size());
  size_t off = le16(rec, 20);
  while (off <= limit && limit - off >= 16) {
    const uint32_t type = le32(rec, off);
    if (type == typeEnd) return;
    const size_t len = le32(rec, off + 4);
    if (len < 16 || len > limit - off) return;
    visit(Attr{type, rec.subspan(off, len)});
    off += len;
  }
}

}  // namespace fdsa::ntfs
