/*
 * Builds NTFS byte structures in memory for tests. Little-endian field writers feed the attribute
 * encoders: resident attributes, non-resident ones with encoded run lists, and the common
 * attribute values. Record lays those attributes out into a file record and protects it with an
 * update sequence. MemVolume serves the records back through the RawVolume interface, mapping
 * table positions to image bytes through its run list, with hooks to shorten, fail or observe
 * reads. VolumeLayout describes a whole volume, and makeVolume turns it into a MemVolume, building
 * record 0 and the in-use bitmap when they are not given. Table skips the byte level and fills the
 * parsed record table directly.
 */
#pragma once
// Synthetic NTFS structures for the decoder and fast-scan tests: file records with a real update
// sequence, the attributes the engine reads, and whole volumes held in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/volume.h"
#include "scan/ntfs/record.h"
#include "platform/ntfs/runs.h"

namespace fdsa::ntfs::test {

using Buf = std::vector<std::byte>;

// Writes the n low bytes of v little-endian at offset at, growing the buffer with zero bytes first
// when it is too short, so fields can be set in any order starting from an empty buffer.
inline void putN(Buf& b, size_t at, uint64_t v, size_t n) {
  if (b.size() < at + n) b.resize(at + n);
  for (size_t i = 0; i < n; ++i) b[at + i] = static_cast<std::byte>(v >> (8 * i));
}
inline void put8(Buf& b, size_t at, uint64_t v) { putN(b, at, v, 1); }
inline void put16(Buf& b, size_t at, uint64_t v) { putN(b, at, v, 2); }
inline void put32(Buf& b, size_t at, uint64_t v) { putN(b, at, v, 4); }
inline void put64(Buf& b, size_t at, uint64_t v) { putN(b, at, v, 8); }
// Reads n bytes little-endian back into an integer; at + n must lie within b, because nothing here
// checks it.
inline uint64_t getN(const Buf& b, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

// Keeps each int's low byte, so run lists and other raw sequences can be written out literally.
inline Buf bytes(std::initializer_list<int> v) {
  Buf b;
  for (int x : v) b.push_back(static_cast<std::byte>(x));
  return b;
}
// Each UTF-16 code unit becomes two bytes, low byte first, with no terminator.
inline Buf utf16(std::u16string_view s) {
  Buf b;
  for (char16_t c : s) {
    b.push_back(static_cast<std::byte>(c & 0xFF));
    b.push_back(static_cast<std::byte>(c >> 8));
  }
  return b;
}
// Rounds up to a multiple of 8, e.g. 54 becomes 56 and 56 stays 56.
inline size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Encodes runs as a run list (lcn -1: sparse), with the end marker.
inline Buf encodeRuns(const std::vector<MftRun>& runs) {
  Buf out;
  // LCNs are stored as deltas from the last non-sparse run's LCN, so prev starts at 0 and sparse
  // runs do not move it. The runs' vcn fields are never written, so the runs must be contiguous
  // from whatever VCN the decoder starts at.
  int64_t prev = 0;
  for (const MftRun& r : runs) {
    // Finds the smallest byte count, up to 8, that holds v. Unsigned lengths need the higher bytes
    // to be zero, and signed deltas must fit the two's-complement range of n bytes: delta 0x5634
    // is outside -128..127 but inside -32768..32767, so it takes 2 bytes.
    auto width = [](uint64_t v, bool isSigned) {
      size_t n = 1;
      while (n < 8) {
        const int64_t s = static_cast<int64_t>(v);
        const int64_t lo = -(int64_t{1} << (8 * n - 1)), hi = (int64_t{1} << (8 * n - 1)) - 1;
        if (isSigned ? (s >= lo && s <= hi) : (v >> (8 * n)) == 0) break;
        ++n;
      }
      return n;
    };
    const size_t l = width(static_cast<uint64_t>(r.n), false);
    const bool sparse = r.lcn == -1;
    const int64_t delta = sparse ? 0 : r.lcn - prev;
    // A sparse run writes no offset field at all (width 0), which is what marks it as sparse.
    const size_t o = sparse ? 0 : width(static_cast<uint64_t>(delta), true);
    const size_t at = out.size();
    // Header byte: offset width in the high nibble, length width in the low one. A run of 24
    // clusters at LCN 0x5634 after LCN 0 encodes as 0x21 0x18 0x34 0x56.
    put8(out, at, (o << 4) | l);
    putN(out, at + 1, static_cast<uint64_t>(r.n), l);
    if (o) putN(out, at + 1 + l, static_cast<uint64_t>(delta), o);
    if (!sparse) prev = r.lcn;
  }
  // A zero header byte ends the list.
  out.push_back(std::byte{0});
  return out;
}

// A resident attribute: 24-byte header, the name, the value at an 8-byte boundary.
inline Buf residentAttr(uint32_t type, const Buf& value, std::u16string_view name = u"", uint16_t flags = 0) {
  Buf a;
  // The name starts right after the 24-byte header and the value at the next 8-byte boundary. With
  // name u"name" the value sits at 32, and a 10-byte value makes the attribute 48 bytes long.
  const size_t nameOff = 24, valueOff = align8(nameOff + 2 * name.size());
  put32(a, 0, type);
  // Byte 8 is 0 for resident; the name length at 9 counts UTF-16 units and is cut to one byte.
  put8(a, 8, 0);
  put8(a, 9, name.size());
  put16(a, 10, nameOff);
  put16(a, 12, flags);
  put32(a, 16, value.size());
  put16(a, 20, valueOff);
  Buf n = utf16(name);
  a.resize(nameOff);
  a.insert(a.end(), n.begin(), n.end());
  a.resize(valueOff);
  a.insert(a.end(), value.begin(), value.end());
  a.resize(align8(a.size()));
  // The total length is written last, after padding to 8 bytes, so a walk can step from this
  // attribute to the next.
  put32(a, 4, a.size());
  return a;
}

// Parameters for nonResidentAttr; the trailing constructor defaults let tests brace-initialize
// with just the runs, the allocated size and the data size.
struct NonResident {
  NonResident(Buf r, int64_t alloc, int64_t sz, int64_t init = -1, std::optional<int64_t> comp = {}, uint16_t fl = 0,
              uint64_t vcn = 0, std::u16string nm = u"")
      : runs(std::move(r)), allocated(alloc), size(sz), initialized(init), compressed(comp), flags(fl),
        lowestVcn(vcn), name(std::move(nm)) {}
  Buf runs;  // an encoded run list
  int64_t allocated;
  int64_t size;
  int64_t initialized;                // -1: the size
  std::optional<int64_t> compressed;  // adds the field at 64 (a 72-byte header)
  uint16_t flags;
  uint64_t lowestVcn;
  std::u16string name;
};

// Header layout: lowest VCN at 16, highest VCN left 0 at 24, run-list offset at 32, then
// allocated, data and initialized sizes at 40, 48 and 56. The name follows the 64- or 72-byte
// header, and the runs start at the next 8-byte boundary after it.
inline Buf nonResidentAttr(uint32_t type, const NonResident& s) {
  Buf a;
  const size_t header = s.compressed ? 72 : 64;
  const size_t nameOff = header, runsOff = align8(nameOff + 2 * s.name.size());
  put32(a, 0, type);
  put8(a, 8, 1);
  put8(a, 9, s.name.size());
  put16(a, 10, nameOff);
  put16(a, 12, s.flags);
  put64(a, 16, s.lowestVcn);
  put64(a, 24, 0);
  put16(a, 32, runsOff);
  put64(a, 40, static_cast<uint64_t>(s.allocated));
  put64(a, 48, static_cast<uint64_t>(s.size));
  put64(a, 56, static_cast<uint64_t>(s.initialized < 0 ? s.size : s.initialized));
  if (s.compressed) put64(a, 64, static_cast<uint64_t>(*s.compressed));
  Buf n = utf16(s.name);
  a.resize(nameOff);
  a.insert(a.end(), n.begin(), n.end());
  a.resize(runsOff);
  a.insert(a.end(), s.runs.begin(), s.runs.end());
  a.resize(align8(a.size()));
  put32(a, 4, a.size());
  return a;
}

// Attribute values.
inline Buf stdInfo(int64_t mtime, uint32_t attrs) {
  // All four timestamps at 0, 8, 16 and 24 take mtime, and the attribute flags go at 32; the rest
  // of the 72 bytes stay zero.
  Buf v(72);
  put64(v, 0, static_cast<uint64_t>(mtime));
  put64(v, 8, static_cast<uint64_t>(mtime));
  put64(v, 16, static_cast<uint64_t>(mtime));
  put64(v, 24, static_cast<uint64_t>(mtime));
  put32(v, 32, attrs);
  return residentAttr(0x10, v);
}
// The parent reference packs the record number into the low 48 bits and its sequence number into
// the top 16. The name length in units goes at 64, the namespace byte at 65, and the name itself
// from 66.
inline Buf fileName(uint32_t parent, uint16_t pseq, std::u16string_view name, uint8_t nameSpace = 1) {
  Buf v(66);
  put64(v, 0, parent | (uint64_t{pseq} << 48));
  put8(v, 64, name.size());
  put8(v, 65, nameSpace);
  Buf n = utf16(name);
  v.insert(v.end(), n.begin(), n.end());
  return residentAttr(0x30, v);
}
// The reparse tag fills the first 4 bytes of an 8-byte value.
inline Buf reparse(uint32_t tag) {
  Buf v(8);
  put32(v, 0, tag);
  return residentAttr(0xC0, v);
}
// The value bytes are all zero; only their count and the optional name vary.
inline Buf residentData(size_t len, std::u16string_view name = u"") { return residentAttr(0x80, Buf(len), name); }
// A 32-byte attribute-list entry with the type at 0, its own length 32 at 4, the name length at 6
// and the file reference at 16; every other byte is zero.
inline Buf attrListEntry(uint32_t type, uint64_t ref, uint8_t nameLen = 0) {
  Buf e(32);
  put32(e, 0, type);
  put16(e, 4, 32);
  put8(e, 6, nameLen);
  put64(e, 16, ref);
  return e;
}

// One file record; disk() applies the update sequence as a volume holds it.
class Record {
 public:
  explicit Record(uint32_t number = 0, size_t size = 1024) : number_(number), size_(size) {}
  // Setters return *this so a record can be built in one chained expression. The defaults give an
  // in-use, non-directory record with sequence number 1 and base reference 0.
  Record& inUse(bool v) { inUse_ = v; return *this; }
  Record& dir(bool v = true) { dir_ = v; return *this; }
  Record& seq(uint16_t v) { seq_ = v; return *this; }
  Record& base(uint64_t v) { base_ = v; return *this; }
  Record& add(Buf attr) { attrs_.push_back(std::move(attr)); return *this; }
  uint32_t number() const { return number_; }
  size_t size() const { return size_; }

  // Lays out the record without update-sequence protection: header fields first, then the
  // attributes back to back from the first-attribute offset, then the 0xFFFFFFFF end marker.
  Buf plain() const {
    Buf r(size_);
    // One sequence-number word plus one saved word per 512-byte sector. For 1024 bytes that is 3
    // words, so the array spans 48..53 and the first attribute starts at align8(54) = 56.
    const size_t usaCount = size_ / 512 + 1, first = align8(48 + 2 * usaCount);
    std::memcpy(r.data(), "FILE", 4);
    put16(r, 4, 48);
    put16(r, 6, usaCount);
    put16(r, 16, seq_);
    put16(r, 18, 1);
    put16(r, 20, first);
    // Flag bit 0 marks the record in use and bit 1 a directory; makeVolume and
    // MemVolume::fileRecord read bit 0 back.
    put16(r, 22, (inUse_ ? 1 : 0) | (dir_ ? 2 : 0));
    put32(r, 28, size_);
    put64(r, 32, base_);
    put32(r, 44, number_);
    size_t at = first;
    // Room is checked for all attributes plus 8 bytes for the end marker and the word after it; if
    // they do not fit, plain throws instead of writing past the record.
    size_t total = first + 8;
    for (const Buf& a : attrs_) total += a.size();
    if (total > size_) throw std::length_error("attributes do not fit the record");
    for (const Buf& a : attrs_) {
      std::copy(a.begin(), a.end(), r.begin() + static_cast<ptrdiff_t>(at));
      at += a.size();
    }
    put32(r, at, 0xFFFFFFFF);
    // Bytes in use count the end marker and the 4 bytes after it.
    put32(r, 24, at + 8);
    r.resize(size_);
    return r;
  }
  // Applies the update sequence: usn goes into array slot 0, and each sector's last word is saved
  // into slot i and replaced by usn, so a fixup must restore the saved words. For 1024 bytes, the
  // words at 510 and 1022 move to 50 and 52.
  Buf disk(uint16_t usn = 0x0102) const {
    Buf r = plain();
    const size_t a = 48, count = size_ / 512 + 1;
    put16(r, a, usn);
    for (size_t i = 1; i < count; ++i) {
      put16(r, a + 2 * i, getN(r, 512 * i - 2, 2));
      put16(r, 512 * i - 2, usn);
    }
    return r;
  }

 private:
  uint32_t number_;
  size_t size_;
  bool inUse_ = true;
  bool dir_ = false;
  uint16_t seq_ = 1;
  uint64_t base_ = 0;
  std::vector<Buf> attrs_;
};

// A volume held in memory, answering as the platform layer does.
class MemVolume : public platform::RawVolume {
 public:
  // Raw volume bytes; record i of the table lives wherever mftRuns maps stream offset i *
  // bytesPerRecord.
  Buf image;
  platform::NtfsVolumeData data;
  // When set, ntfsData reports this error instead of data.
  std::optional<Error> dataError;
  std::map<uint64_t, Buf> answers;  // fileRecord answers as given; others come from the image
  std::vector<MftRun> mftRuns;      // where the image holds the table
  size_t maxRead = SIZE_MAX;        // deliver at most this much per read
  int64_t failFrom = -1;            // reads reaching this offset fail
  int64_t failOnRead = -1;          // this read (counted from 1) fails
  // Counts every readSome call, failed ones included.
  int64_t reads = 0;
  std::function<void(int64_t offset)> onRead;  // called before every read

  Expected<platform::NtfsVolumeData> ntfsData() override {
    if (dataError) return std::unexpected(*dataError);
    return data;
  }
  // Uses answers when it has an entry for n, copying as much as out holds. Otherwise it returns a
  // 12-byte header followed by the raw record as stored, with the update sequence still applied.
  // The header holds the found record's number with its sequence number in the top 16 bits, then
  // the record length.
  Expected<size_t> fileRecord(uint64_t n, std::span<std::byte> out) override {
    if (auto it = answers.find(n); it != answers.end()) {
      const size_t k = std::min(out.size(), it->second.size());
      std::memcpy(out.data(), it->second.data(), k);
      return k;
    }
    const auto rs = static_cast<size_t>(data.bytesPerRecord);
    // The buffer must hold the 12-byte header plus one full record.
    if (out.size() < rs + 12) return std::unexpected(Error("buffer too small", 122));
    Buf rec(rs);
    // Walks down from n to the nearest record with the FILE signature and the in-use bit, stopping
    // at record 0 whatever it holds. Asking for an unused record 9 when record 7 is the nearest in
    // use below it yields record 7.
    for (uint64_t m = n;; --m) {
      if (!streamRead(m * rs, rec)) return std::unexpected(Error("read failed", 23));
      if ((std::memcmp(rec.data(), "FILE", 4) == 0 && (getN(rec, 22, 2) & 1)) || m == 0) {
        Buf head(12);
        put64(head, 0, m | (getN(rec, 16, 2) << 48));
        put32(head, 8, rs);
        std::memcpy(out.data(), head.data(), 12);
        std::memcpy(out.data() + 12, rec.data(), rs);
        return rs + 12;
      }
    }
  }
  Expected<size_t> readSome(std::span<std::byte> buf, int64_t offset) override {
    ++reads;
    // The hook sees every offset, even for reads that then fail.
    if (onRead) onRead(offset);
    // failOnRead matches exactly one call number, because reads keeps counting.
    if (reads == failOnRead) return std::unexpected(Error("input/output error", 5));
    // Fails any read whose end passes failFrom, even when it starts before that offset.
    if (failFrom >= 0 && offset + static_cast<int64_t>(buf.size()) > failFrom)
      return std::unexpected(Error("input/output error", 5));
    // Offsets outside the image read as end of data, 0 bytes, not as an error.
    if (offset < 0 || static_cast<size_t>(offset) >= image.size()) return size_t{0};
    // maxRead caps each delivery, giving short reads even inside the image.
    const size_t k = std::min({buf.size(), image.size() - static_cast<size_t>(offset), maxRead});
    std::memcpy(buf.data(), image.data() + offset, k);
    return k;
  }
  // Writes or reads bytes of the table's stream through mftRuns.
  bool streamWrite(uint64_t pos, const Buf& b) { return stream(pos, const_cast<Buf&>(b), true); }
  bool streamRead(uint64_t pos, Buf& b) { return stream(pos, b, false); }

 private:
  // Maps each byte on its own: position p lies in virtual cluster p / bytesPerCluster, and the run
  // covering that cluster gives the image offset. With 4096-byte clusters and run {0, 16, 8}, p =
  // 5000 is cluster 1, at image offset 16 * 4096 + 5000 = 70536.
  bool stream(uint64_t pos, Buf& b, bool write) {
    const auto cl = static_cast<uint64_t>(data.bytesPerCluster);
    for (size_t i = 0; i < b.size(); ++i) {
      const uint64_t p = pos + i, vc = p / cl;
      const MftRun* run = nullptr;
      // If runs overlap, the last matching one wins.
      for (const MftRun& r : mftRuns)
        if (vc >= static_cast<uint64_t>(r.vcn) && vc < static_cast<uint64_t>(r.vcn + r.n)) run = &r;
      // A position beyond every run stops the transfer and returns false; bytes before it have
      // already been copied.
      if (!run) return false;
      // Sparse runs read as zeros and drop writes.
      if (run->lcn < 0) {
        if (!write) b[i] = std::byte{0};
        continue;
      }
      const uint64_t at = static_cast<uint64_t>(run->lcn) * cl + (p - static_cast<uint64_t>(run->vcn) * cl);
      if (write) {
        // Writes grow the image as needed; reads past its end give zeros.
        if (image.size() <= at) image.resize(at + 1);
        image[at] = b[i];
      } else {
        b[i] = at < image.size() ? image[at] : std::byte{0};
      }
    }
    return true;
  }
};

// A whole synthetic volume: a table of `records` records in `mftRuns` (default: one run from LCN
// 16), record 0 made from the layout unless given, and a resident bitmap from the records in use
// unless given or switched off.
struct VolumeLayout {
  int64_t cluster = 4096;
  int64_t recSize = 1024;
  int64_t records = 64;
  std::vector<MftRun> mftRuns;
  // Records keyed by number; add replaces any record with the same number.
  std::map<uint32_t, Record> recs;
  // A given bitmap is used as is; otherwise makeVolume builds one from recs.
  std::optional<Buf> bitmap;
  // Only affects a built record 0; a given record 0 is used as is.
  bool noBitmap = false;
  std::optional<int64_t> valid;  // the valid length the volume reports; default records * recSize

  VolumeLayout& add(Record r) {
    recs.insert_or_assign(r.number(), std::move(r));
    return *this;
  }
};

// One run at LCN 16, rounded up to whole clusters: 64 records of 1024 bytes in 4096-byte clusters
// need 16 clusters, LCN 16 to 31.
inline std::vector<MftRun> defaultRuns(const VolumeLayout& s) {
  const int64_t clusters = (s.records * s.recSize + s.cluster - 1) / s.cluster;
  return {{0, 16, clusters}};
}

// Record 0; a bitmap too large to stay resident goes to clusters from `bitmapLcn` on.
inline Record mftRecord(const VolumeLayout& s, const std::vector<MftRun>& runs, const Buf& bitmap, bool withBitmap,
                        int64_t bitmapLcn) {
  // The allocated size covers every cluster of the runs while the data size is records * recSize,
  // so runs longer than the table show as allocated space beyond the size.
  int64_t clusters = 0;
  for (const MftRun& r : runs) clusters += r.n;
  Record r0(0, static_cast<size_t>(s.recSize));
  // Record 0 names itself $MFT under record 5 with sequence 5, matching rootFolder's default.
  r0.add(stdInfo(0, 6)).add(fileName(5, 5, u"$MFT", 3));
  r0.add(nonResidentAttr(0x80, {encodeRuns(runs), clusters * s.cluster, s.records * s.recSize}));
  // Up to 256 bytes the bitmap stays resident. Beyond that it becomes one non-resident run of
  // ceil(size / cluster) clusters at bitmapLcn, and makeVolume copies the bytes there using the
  // same 256-byte limit.
  if (withBitmap && bitmap.size() <= 256) {
    r0.add(residentAttr(0xB0, bitmap));
  } else if (withBitmap) {
    const auto n = static_cast<int64_t>(bitmap.size() + static_cast<size_t>(s.cluster) - 1) / s.cluster;
    r0.add(nonResidentAttr(0xB0, {encodeRuns({{0, bitmapLcn, n}}), n * s.cluster, static_cast<int64_t>(bitmap.size())}));
  }
  return r0;
}

inline std::unique_ptr<MemVolume> makeVolume(VolumeLayout s) {
  auto v = std::make_unique<MemVolume>();
  v->mftRuns = s.mftRuns.empty() ? defaultRuns(s) : s.mftRuns;
  // The valid length defaults to the whole table; a smaller value makes the volume report fewer
  // bytes than the runs hold.
  v->data = {s.cluster, s.recSize, s.valid.value_or(s.records * s.recSize), 16};
  // Default bitmap: one bit per record, rounded up to whole bytes, so 64 records give 8 bytes.
  Buf bitmap = s.bitmap.value_or(Buf((static_cast<size_t>(s.records) + 7) / 8));
  if (!s.bitmap) {
    // Bit 0 is set by hand because record 0 may still be built below and is not in recs yet.
    put8(bitmap, 0, 1);
    for (const auto& [n, r] : s.recs) {
      const Buf p = r.plain();
      if (getN(p, 22, 2) & 1) bitmap[n / 8] |= static_cast<std::byte>(1 << (n % 8));
    }
  }
  int64_t end = 0;  // clusters used by the table
  // end is the first cluster after the highest table run, where a non-resident bitmap goes; with
  // the default runs it is 32.
  for (const MftRun& r : v->mftRuns)
    if (r.lcn >= 0) end = std::max(end, r.lcn + r.n);
  // Record 0 is built after the bitmap so it can carry it. s is a copy taken by value, so adding
  // to it leaves the caller's layout unchanged.
  if (!s.recs.count(0)) s.add(mftRecord(s, v->mftRuns, bitmap, !s.noBitmap, end));
  // Each record is written through the table's runs with its update sequence applied, at stream
  // offset number * recSize.
  for (const auto& [n, r] : s.recs) v->streamWrite(uint64_t{n} * static_cast<uint64_t>(s.recSize), r.disk());
  const auto bitmapAt = static_cast<size_t>(end * s.cluster);
  if (bitmap.size() > 256) {
    if (v->image.size() < bitmapAt + bitmap.size()) v->image.resize(bitmapAt + bitmap.size());
    std::copy(bitmap.begin(), bitmap.end(), v->image.begin() + static_cast<ptrdiff_t>(bitmapAt));
  }
  // The image is padded to at least end + 2 clusters plus the bitmap length, so it always reaches
  // past the table's last cluster.
  const size_t total = static_cast<size_t>((end + 2) * s.cluster) + bitmap.size();
  if (v->image.size() < total) v->image.resize(total);
  return v;
}

// Handy records: the root folder (record 5), folders and files.
inline Record rootFolder(uint16_t seq = 5) {
  // The root is its own parent under the name ".", and its sequence number serves both as its own
  // and as the parent's.
  return Record(5).dir().seq(seq).add(stdInfo(0, 0x16)).add(fileName(5, seq, u".", 3));
}
// pseq is the parent's sequence number stored in the name's parent reference; seq is this record's
// own.
inline Record folder(uint32_t n, uint32_t parent, std::u16string_view name, uint16_t pseq = 1, uint16_t seq = 1) {
  return Record(n).dir().seq(seq).add(stdInfo(0, 0x10)).add(fileName(parent, pseq, name));
}
inline Record file(uint32_t n, uint32_t parent, std::u16string_view name, size_t size, int64_t mtime = 0,
                   uint16_t pseq = 1) {
  // Files carry a zero-filled resident $DATA of size bytes, so size must fit in the 1024-byte
  // record together with the other attributes, or plain throws.
  return Record(n).add(stdInfo(mtime, 0x20)).add(fileName(parent, pseq, name)).add(residentData(size));
}

// A record table made directly, as the parsers would leave it, for the tree-building tests.
struct Table {
  // Every slot starts as a default MftRec; put uses at, so record numbers past n throw
  // std::out_of_range.
  explicit Table(size_t n) : recs(n, MftRec{}) {}
  NameStore store;
  std::vector<MftRec> recs;
  std::vector<MftName> names;

  // Resets the slot before filling it, so a second put for the same number drops the earlier
  // fields. The entry keeps only the pointer and length of the view that store.add returns.
  MftRec& put(uint32_t r, bool dir, uint32_t parent, std::string_view name, uint16_t pseq, uint16_t seq) {
    MftRec& e = recs.at(r);
    e = MftRec{};
    e.used = true;
    e.dir = dir;
    e.seq = seq;
    e.parent = parent;
    e.pseq = pseq;
    std::string_view t = store.add(name);
    e.name = t.data();
    e.nameLen = static_cast<uint32_t>(t.size());
    e.named = true;
    return e;
  }
  MftRec& folder(uint32_t r, uint32_t parent, std::string_view name, uint16_t pseq = 1, uint16_t seq = 1) {
    return put(r, true, parent, name, pseq, seq);
  }
  MftRec& file(uint32_t r, uint32_t parent, std::string_view name, int64_t size, int64_t alloc = -1,
               uint16_t pseq = 1) {
    MftRec& e = put(r, false, parent, name, pseq, 1);
    e.data = true;
    e.size = size;
    // Without an explicit allocation, the size is rounded up to 4096 bytes: 5000 gives 8192, 4096
    // stays 4096, 0 gives 0.
    e.alloc = alloc < 0 ? (size + 4095) / 4096 * 4096 : alloc;
    return e;
  }
  // Appends an extra name for record r under parent to names, leaving recs[r] untouched.
  void link(uint32_t r, uint32_t parent, std::string_view name, uint16_t pseq = 1) {
    std::string_view t = store.add(name);
    names.push_back({r, parent, pseq, t.data(), static_cast<uint32_t>(t.size())});
  }
};

}  // namespace fdsa::ntfs::test
