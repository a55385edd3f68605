#include "scan/stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "base/civil.h"
#include "platform/text.h"
#include "scan/category.h"

namespace fdsa {

const std::array<AgeClass, ageClassCount> ageClasses = {{
    {30, "Under 30 days"},
    {90, "30 to 90 days"},
    {365, "90 days to 1 year"},
    {1825, "1 to 5 years"},
    {-1, "Over 5 years"},
}};

namespace {

struct CategoryKeys {
  std::string_view category;
  std::string_view keys;  // blank-separated
};

constexpr CategoryKeys categoryKeys[] = {
    {"Videos", ".mp4 .mkv .avi .mov .wmv .m4v .mpg .mpeg .webm .flv .m2ts .mts .3gp .vob"},
    {"Images", ".jpg .jpeg .png .gif .bmp .tif .tiff .heic .heif .webp .raw .cr2 .cr3 .nef .arw .dng .psd .svg .ico"},
    {"Audio", ".mp3 .wav .flac .aac .m4a .wma .ogg .opus .aiff"},
    {"Documents", ".pdf .doc .docx .xls .xlsx .xlsm .ppt .pptx .odt .ods .odp .rtf .txt .csv .vsd .vsdx .one .pub .dwg .dxf"},
    {"Email", ".pst .ost .msg .eml .mbox .nsf"},
    {"Archives", ".zip .rar .7z .tar .gz .tgz .bz2 .xz .zst .cab .lz .lzma"},
    {"Disk images (ISO, VHD)", ".iso .img .vhd .vhdx .avhd .avhdx .vmdk .vdi .qcow2 .wim .esd .swm .dmg"},
    {"Databases", ".mdf .ldf .ndf .sqlite .sqlite3 .db .accdb .mdb .edb .frm .ibd .sdf .dbf .qbw"},
    {"Backup files", ".bak .bkf .tib .tibx .vbk .vib .vrb .spf .spi .old .backup .bck .gho .v2i"},
    {"Logs", ".log .etl .evtx .trc .blf"},
    {"Temporary files", ".tmp .temp .dmp .mdmp .chk .crdownload .part .partial .~tmp"},
    {"Windows page & hibernation files", "pagefile.sys hiberfil.sys swapfile.sys"},
    {"Programs", ".exe .dll .msi .msp .sys .msix .appx .jar .ocx .cpl .mui .pak"},
    {"Source code",
     ".c .h .cc .cpp .cxx .hh .hpp .hxx .py .js .mjs .ts .go .rs .java .kt .scala .rb .php .pl .pm .sh .cs .swift "
     ".lua .hs .ml"},
    {"Libraries", ".so .a .o .ko .la .lib .dylib .pyc .class .rlib"},
};

struct CategoryIndex {
  std::vector<std::pair<std::string_view, std::string_view>> table;
  std::unordered_map<std::string_view, std::string_view> byKey;

  CategoryIndex() {
    for (const auto& ck : categoryKeys) {
      std::string_view rest = ck.keys;
      while (!rest.empty()) {
        size_t sp = rest.find(' ');
        std::string_view key = rest.substr(0, sp);
        table.emplace_back(key, ck.category);
        byKey.emplace(key, ck.category);
        rest = sp == std::string_view::npos ? std::string_view{} : rest.substr(sp + 1);
      }
    }
  }
};

const CategoryIndex& categoryIndex() {
  static const CategoryIndex index;
  return index;
}

// A shared library's version after its extension: the ".13" of libfoo.so.13, the ".1.2.3" of
// libbar.so.1.2.3. Gives the position of ".so" or npos.
size_t versionedLibrary(std::string_view name) {
  size_t end = name.size();
  while (end > 0) {
    const size_t dot = name.rfind('.', end - 1);
    if (dot == std::string_view::npos || dot + 1 == end) return std::string_view::npos;
    const std::string_view part = name.substr(dot + 1, end - dot - 1);
    if (part == "so") return end == name.size() ? std::string_view::npos : dot;
    if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string_view::npos;
    end = dot;
  }
  return std::string_view::npos;
}

// Fills `key` with the extension key of `name`; reuses key's storage.
void extKey(std::string_view name, std::string& key) {
  key.clear();
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return;
  if (versionedLibrary(name) != std::string_view::npos) {
    key = ".so";
    return;
  }
  std::string_view ext = name.substr(dot);
  if (ext.size() > 48) return;  // cannot shrink to 12 bytes by lower-casing
  appendLower(key, ext);
  if (key.size() > 12 || key.find(' ') != std::string::npos) key.clear();
}

// The key a file counts under: its extension, or its whole name for pagefile.sys and its kin.
void countKey(std::string_view name, std::string& key) {
  extKey(name, key);
  if (key == ".sys") {
    std::string whole = lowerText(name);
    if (!extCategory(whole).empty()) key = whole;
  }
}

// The categoryCode of a key that countKey gives.
uint8_t codeOfKey(std::string_view key) { return key.empty() ? 1 : categoryCode(extCategory(key)); }

}  // namespace

uint8_t categoryCodeOf(std::string_view name) {
  std::string key;
  countKey(name, key);
  return codeOfKey(key);
}

static_assert(std::size(categoryKeys) + 2 == categoryCodes);

uint8_t categoryCode(std::string_view category) {
  if (category == "No extension") return 1;
  for (size_t i = 0; i < std::size(categoryKeys); ++i)
    if (categoryKeys[i].category == category) return static_cast<uint8_t>(i + 2);
  return 0;
}

std::string_view categoryName(uint8_t code) {
  if (code == 1) return "No extension";
  if (code >= 2 && code - 2u < std::size(categoryKeys)) return categoryKeys[code - 2].category;
  return "Other";
}

std::string_view extCategory(std::string_view key) {
  const auto& m = categoryIndex().byKey;
  auto it = m.find(key);
  return it == m.end() ? std::string_view{} : it->second;
}

const std::vector<std::pair<std::string_view, std::string_view>>& extCategoryTable() {
  return categoryIndex().table;
}

std::string extOf(std::string_view name) {
  std::string key;
  extKey(name, key);
  return key;
}

int ageClassOf(int64_t modified, int64_t now) {
  // An unknown time is the oldest class; so is one outside the known dates, whose distance from
  // now may not even fit in 64 bits.
  if (!knownTime(modified)) return ageClassCount - 1;
  int64_t days = (now - modified) / 86400;
  for (int i = 0; i < ageClassCount; ++i)
    if (ageClasses[i].maxDays < 0 || days < ageClasses[i].maxDays) return i;
  return ageClassCount - 1;
}

namespace {

static_assert(std::endian::native == std::endian::little, "keys are packed from names' bytes in memory order");

constexpr uint64_t bytesOf(uint8_t b) { return 0x0101010101010101ull * b; }

// 0x80 in each byte of `x` that is zero, and nothing elsewhere.
constexpr uint64_t zeroBytes(uint64_t x) {
  return ~(((x & bytesOf(0x7f)) + bytesOf(0x7f)) | x | bytesOf(0x7f));
}

// The key of the `len - 1` ASCII bytes after a dot, `after` holding them from its low byte on and
// zeros above: lowered, with the length in the top byte of hi. False when a byte is a space.
bool packAfterDot(uint64_t after, size_t len, PackedExtKey& key) {
  if (zeroBytes(after ^ bytesOf(' ')) & (~0ull >> (64 - 8 * (len - 1)))) return false;
  // 0x80 where a byte is at least 'A' but not above 'Z' (no byte carries: all are below 0x80).
  const uint64_t upper = ((after + bytesOf(0x80 - 'A')) ^ (after + bytesOf(0x80 - 'Z' - 1))) & bytesOf(0x80);
  key.lo = after | upper >> 2;
  key.hi = static_cast<uint64_t>(len) << 56;
  return true;
}

// The extension key of a name whose key is ASCII, without building a string: false when a byte
// after the last dot is outside ASCII (the general path lowers it). A key is at most 12 bytes with
// its dot, so only the last 13 bytes are looked at; most keys are within the last word.
bool packedKey(std::string_view name, PackedExtKey& key) {
  const size_t n = name.size();
  key = {};
  if (n >= 8) {
    uint64_t w;
    std::memcpy(&w, name.data() + n - 8, 8);
    if (const uint64_t dots = zeroBytes(w ^ bytesOf('.'))) {
      const int at = (63 - std::countl_zero(dots)) / 8;  // the last dot, 0..7 in the word
      if (at == 7 || (at == 0 && n == 8)) return true;    // at the end or the start: no key
      const uint64_t after = w >> (8 * (at + 1));
      if (after & bytesOf(0x80)) return false;
      if (!packAfterDot(after, 8 - at, key)) key = {};
      return true;
    }
  }
  // Short names and longer keys, a byte at a time from the end.
  size_t dot = n;
  for (size_t j = 1; j <= 13 && j <= n; ++j) {
    const unsigned char c = static_cast<unsigned char>(name[n - j]);
    if (c == '.') {
      dot = n - j;
      break;
    }
    if (c >= 0x80) return false;
  }
  if (dot == n || dot == 0 || dot + 1 == n || n - dot > 12) return true;  // no key
  uint64_t lo = 0, hi = 0;
  for (size_t i = dot + 1; i < n; ++i) {
    const uint64_t c = static_cast<unsigned char>(name[i]);
    const size_t k = i - dot - 1;
    (k < 8 ? lo : hi) |= c << (8 * (k % 8));
  }
  if (!packAfterDot(lo, std::min<size_t>(n - dot, 9), key)) return key = {}, true;
  if (n - dot - 1 > 8) {
    PackedExtKey rest;
    if (!packAfterDot(hi, n - dot - 8, rest)) return key = {}, true;
    key.hi = rest.lo | key.hi;
  }
  key.hi = (key.hi & ~(0xffull << 56)) | static_cast<uint64_t>(n - dot) << 56;
  return true;
}

void addCounts(ExtCount& to, const ExtCount& from) {
  to.Files += from.Files;
  satInc(to.Size, from.Size);
  satInc(to.Alloc, from.Alloc);
  to.Largest = std::max(to.Largest, from.Largest);
}

}  // namespace

std::string_view Acc::keyText(const PackedExtKey& key, char (&out)[16]) {
  const size_t len = key.hi >> 56;
  if (len == 0) return {};
  out[0] = '.';
  std::memcpy(out + 1, &key.lo, 8);
  std::memcpy(out + 9, &key.hi, 7);
  return {out, len};
}

void Acc::PackedTable::grow() {
  const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
  shift_ = 64 - std::countr_zero(slots_.size());
  used_ = 0;
  bool fresh;
  for (const Slot& s : old)
    if (s.used) at(s.key, fresh) = s.count;
}

ExtCount& Acc::otherOf(std::string_view key) {
  auto it = other_.find(key);
  if (it == other_.end()) {
    it = other_.emplace(std::string(key), ExtCount{}).first;
    it->second.code = codeOfKey(key);
  }
  return it->second;
}

const ExtCount* Acc::findExt(std::string_view key) const {
  const ExtCount* found = nullptr;
  forEachExt([&](std::string_view k, const ExtCount& c) {
    if (k == key) found = &c;
  });
  return found;
}

uint8_t Acc::addFile(std::string_view name, int64_t size, int64_t alloc, int64_t modified, int64_t now) {
  PackedExtKey key;
  ExtCount* found;
  // ".sys" may stand for a whole special name (pagefile.sys), which the general path settles.
  static const PackedExtKey sys = [] {
    PackedExtKey k;
    packedKey(".x.sys", k);
    return k;
  }();
  // So may a number after the last dot: libfoo.so.13 counts under ".so".
  const bool versioned = !name.empty() && name.back() >= '0' && name.back() <= '9' &&
                         versionedLibrary(name) != std::string_view::npos;
  bool packed = !versioned && packedKey(name, key) && !(key == sys);
  if (!packed) {
    countKey(name, scratch_);
    // No extension: the packed table's empty key, where names without a dot count too.
    if (scratch_.empty()) packed = true, key = {};
  }
  if (packed) {
    bool fresh;
    found = &packed_.at(key, fresh);
    if (fresh) {
      char text[16];
      found->code = codeOfKey(keyText(key, text));
    }
  } else {
    found = &otherOf(scratch_);
  }
  ExtCount& s = *found;
  ++s.Files;
  satInc(s.Size, size);
  satInc(s.Alloc, alloc);
  s.Largest = std::max(s.Largest, size);
  int cls = ageClassOf(modified, now);
  age[cls].add(size, alloc);
  catAge[s.code][cls].add(size, alloc);
  return s.code;
}

void Acc::addOwner(std::string_view sid, int64_t size, int64_t alloc) {
  auto it = owners.find(sid);
  if (it == owners.end()) {
    it = owners.emplace(std::string(sid), OwnerStat{}).first;
    it->second.SID = sid;
  }
  ++it->second.Files;
  satInc(it->second.Size, size);
  satInc(it->second.Alloc, alloc);
}

void Acc::merge(Acc&& other) {
  if (extCount() == 0) {
    // The first part handed over is taken whole.
    std::swap(packed_, other.packed_);
    other_.swap(other.other_);
  } else {
    other.packed_.forEach([&](const PackedExtKey& k, const ExtCount& o) {
      bool fresh;
      ExtCount& c = packed_.at(k, fresh);
      if (fresh) c.code = o.code;
      addCounts(c, o);
    });
    for (const auto& [key, o] : other.other_) addCounts(otherOf(key), o);
  }
  for (int i = 0; i < ageClassCount; ++i) age[i].add(other.age[i]);
  for (int c = 0; c < categoryCodes; ++c)
    for (int i = 0; i < ageClassCount; ++i) catAge[c][i].add(other.catAge[c][i]);
  for (const auto& [sid, o] : other.owners) {
    auto [it, fresh] = owners.try_emplace(sid);
    if (fresh) it->second.SID = sid;
    it->second.Files += o.Files;
    satInc(it->second.Size, o.Size);
    satInc(it->second.Alloc, o.Alloc);
  }
  other = Acc();
}

std::string_view categoryOfKey(std::string_view key) {
  if (key.empty()) return "No extension";
  const std::string_view cat = extCategory(key);
  return cat.empty() ? std::string_view("Other") : cat;
}

}  // namespace fdsa
