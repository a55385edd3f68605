/*
 * Turns raw file records into table entries. parseRecord checks the signature and the in-use flag
 * and repairs the update sequence. It then walks the attributes for the modification time,
 * attribute flags, every non-DOS name as UTF-8 text, unnamed and WofCompressedData stream sizes,
 * and the reparse tag. storeRecord files a base record at its own number, with its first name as
 * primary and the rest as further names. It files an extension record as a part pointing at its
 * base, which mergeParts folds in afterwards. Sizes pass through saneSize and sums saturate, so
 * damaged records cannot wrap totals.
 */
#include "scan/ntfs/record.h"

#include <cstring>

#include "platform/ntfs/attrs.h"
#include "platform/ntfs/fixup.h"

namespace fdsa::ntfs {

namespace {

constexpr uint16_t recInUse = 0x0001;
constexpr uint16_t recDirectory = 0x0002;
constexpr uint8_t nameSpaceDos = 2;

// Size and allocation of one $DATA attribute; false when it does not count (a later extent, or
// fields that do not fit).
bool streamSizes(const Attr& a, int64_t& size, int64_t& alloc) {
  if (a.nonResident()) {
    if (a.lowestVcn() != 0 || a.b.size() < 64) return false;
    size = saneSize(a.dataSize());
    const bool packed = (a.flags() & (flagCompressed | flagSparse)) != 0;
    // For compressed or sparse streams, the compressed size field gives the space used; it exists
    // only in headers of at least 72 bytes, otherwise the allocated size is used.
    alloc = saneSize(packed && a.b.size() >= 72 ? a.compressed() : a.allocated());
    return true;
  }
  Bytes v;
  if (!a.value(v)) return false;
  size = static_cast<int64_t>(v.size());
  // A resident value is rounded up to 8 bytes: 13 bytes count as 16 allocated.
  alloc = (size + 7) & ~int64_t{7};
  return true;
}

}  // namespace

bool parseRecord(MutBytes rec, ParsedRec& out) {
  // The scratch is reused across records, so it is cleared first; a false return then leaves
  // nothing from a previous record.
  out.used = out.dir = out.data = false;
  out.base = 0;
  out.seq = 0;
  out.attrs = out.tag = 0;
  out.mtime = out.size = out.alloc = out.wof = 0;
  out.names.clear();
  out.text.clear();

  // Shorter buffers cannot hold the header fields read below.
  if (rec.size() < 48 || std::memcmp(rec.data(), "FILE", 4) != 0) return false;
  const uint16_t flags = le16(rec, 22);
  // The in-use flag is tested before fixup, so records not in use are skipped without being
  // repaired.
  if (!(flags & recInUse) || !fixup(rec)) return false;
  out.used = true;
  out.dir = flags & recDirectory;
  out.seq = le16(rec, 16);
  // Only the record number part of the base reference is kept; 0 marks a base record.
  out.base = le64(rec, 32) & low48;

  walkAttrs(rec, [&](const Attr& a) {
    Bytes v;
    switch (a.type) {
      case typeStandardInfo:
        if (!a.nonResident() && a.value(v) && v.size() >= 36) {
          out.mtime = sle64(v, 8);
          out.attrs = le32(v, 32);
        }
        break;
      case typeFileName: {
        if (a.nonResident() || !a.value(v) || v.size() < 66) break;
        const size_t n = le8(v, 64);
        // DOS-namespace names are skipped. The text takes 2 bytes per unit from offset 66, so a
        // 10-unit name needs 86 bytes.
        if (le8(v, 65) == nameSpaceDos || v.size() < 66 + 2 * n) break;
        const uint64_t ref = le64(v, 0);
        const size_t off = out.text.size();
        appendUtf16(out.text, v.subspan(66, 2 * n));
        // The parent reference gives its low 32 bits as the record number and its top 16 bits as
        // the expected sequence.
        out.names.push_back({static_cast<uint32_t>(ref), static_cast<uint16_t>(ref >> 48),
                             static_cast<uint32_t>(off), static_cast<uint32_t>(out.text.size() - off)});
        break;
      }
      case typeData: {
        if (a.named() && !a.nameInside()) break;
        int64_t size = 0, alloc = 0;
        if (!streamSizes(a, size, alloc)) break;
        // The unnamed stream sets size and allocation. A WofCompressedData stream contributes only
        // its allocation, which storeRecord adds later.
        if (!a.named()) {
          out.data = true;
          out.size = size;
          out.alloc = alloc;
        } else if (a.nameIs("WofCompressedData")) {
          out.wof = alloc;
        }
        break;
      }
      case typeReparsePoint:
        if (!a.nonResident() && a.value(v) && v.size() >= 4) out.tag = le32(v, 0);
        break;
      default:
        break;
    }
  });
  return true;
}

void storeRecord(MutBytes rec, uint64_t r, std::span<MftRec> table, ParsedRec& p, ParserLists& out) {
  if (!parseRecord(rec, p)) return;
  // A zero base or a base equal to its own number marks a base record.
  if (p.base == 0 || p.base == r) {
    if (r >= table.size()) return;
    MftRec& e = table[r];
    // The entry is reset first, so no field from an earlier write survives.
    e = MftRec{};
    e.used = true;
    e.dir = p.dir;
    e.seq = p.seq;
    e.attrs = p.attrs;
    e.mtime = p.mtime;
    e.tag = p.tag;
    e.data = p.data;
    e.size = p.size;
    e.alloc = p.alloc + p.wof;
    for (size_t i = 0; i < p.names.size(); ++i) {
      const ParsedName& n = p.names[i];
      // The text is copied into the parser's store because the scratch text is overwritten by the
      // next record.
      std::string_view text = out.store.add(p.nameOf(n));
      // The first non-DOS name becomes the primary name; later ones are hard links kept in the
      // names list.
      if (i == 0) {
        e.name = text.data();
        e.nameLen = n.len;
        e.parent = n.parent;
        e.pseq = n.pseq;
        e.named = true;
      } else {
        out.names.push_back({static_cast<uint32_t>(r), n.parent, n.pseq, text.data(), n.len});
      }
    }
    if (e.dir) {
      ++out.dirs;
    } else {
      ++out.files;
      satInc(out.bytes, e.size);
    }
    return;
  }
  // Parts whose base lies beyond the table are dropped.
  if (p.base >= table.size()) return;
  MftPart part;
  part.base = static_cast<uint32_t>(p.base);
  // Index into this parser's partNames; readMFT rebases it when the parsers' lists are joined.
  part.firstName = static_cast<uint32_t>(out.partNames.size());
  part.nameCount = static_cast<uint32_t>(p.names.size());
  part.data = p.data;
  part.size = p.size;
  part.alloc = p.alloc;
  part.wof = p.wof;
  part.tag = p.tag;
  for (const ParsedName& n : p.names) {
    std::string_view text = out.store.add(p.nameOf(n));
    // The record field stays 0 here; mergeParts sets it to the base when the name joins the names
    // list.
    out.partNames.push_back({0, n.parent, n.pseq, text.data(), n.len});
  }
  out.parts.push_back(part);
}

void mergeParts(std::span<MftRec> table, std::vector<MftName>& names, std::span<const MftPart> parts,
                std::span<const MftName> partNames) {
  for (const MftPart& p : parts) {
    // A part whose base entry is out of range or unused is ignored.
    if (p.base >= table.size() || !table[p.base].used) continue;
    MftRec& e = table[p.base];
    size_t i = p.firstName;
    const size_t end = std::min<size_t>(size_t{p.firstName} + p.nameCount, partNames.size());
    // If the base record had no name, the part's first name becomes the primary one.
    if (!e.named && i < end) {
      e.name = partNames[i].name;
      e.nameLen = partNames[i].nameLen;
      e.parent = partNames[i].parent;
      e.pseq = partNames[i].pseq;
      e.named = true;
      ++i;
    }
    for (; i < end; ++i) {
      MftName n = partNames[i];
      n.rec = p.base;
      names.push_back(n);
    }
    // Only the first part with an unnamed stream sets the size, and only when the base had none;
    // its allocation is added with saturation.
    if (p.data && !e.data) {
      e.data = true;
      e.size = p.size;
      e.alloc = satAdd(e.alloc, p.alloc);
    }
    // Every part's WofCompressedData allocation is added, with saturation.
    e.alloc = satAdd(e.alloc, p.wof);
    // A tag already on the entry is kept; otherwise the first part with a tag supplies it.
    if (p.tag != 0 && e.tag == 0) e.tag = p.tag;
  }
}

}  // namespace fdsa::ntfs
