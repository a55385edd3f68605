#include "scan/scanfile/reader.h"

#include <boost/json/basic_parser_impl.hpp>

#include <optional>
#include <limits>
#include <vector>

namespace fdsa::scanfile {
namespace {

namespace json = boost::json;
using ec_t = boost::system::error_code;

enum class Key {
  Unknown,
  // info block
  Name, Asize, Dsize, Dev, Ino, Hlnkc, Nlink, ReadError, Excluded, Notreg, Mtime, Uid, Gid, Mode,
  Skipped, Link, Owner, Cloud, FurtherName,
  // metadata
  Progname, Progver, Timestamp, RootKind, FileSystem, Started, Elapsed, FastScan, Elevated, HardLinkCheck,
  Cancelled,
};

struct KeyName {
  std::string_view text;
  Key key;
};

constexpr KeyName infoKeys[] = {
    {"name", Key::Name},       {"asize", Key::Asize},   {"dsize", Key::Dsize},
    {"dev", Key::Dev},         {"ino", Key::Ino},       {"hlnkc", Key::Hlnkc},
    {"nlink", Key::Nlink},     {"read_error", Key::ReadError}, {"excluded", Key::Excluded},
    {"notreg", Key::Notreg},   {"mtime", Key::Mtime},   {"uid", Key::Uid},
    {"gid", Key::Gid},         {"mode", Key::Mode},     {"ferncove_skipped", Key::Skipped},
    {"ferncove_link", Key::Link}, {"ferncove_owner", Key::Owner}, {"ferncove_cloud", Key::Cloud},
    {"ferncove_hardlink", Key::FurtherName},
};

constexpr KeyName metaKeys[] = {
    {"progname", Key::Progname},
    {"progver", Key::Progver},
    {"timestamp", Key::Timestamp},
    {"ferncove_rootkind", Key::RootKind},
    {"ferncove_filesystem", Key::FileSystem},
    {"ferncove_started", Key::Started},
    {"ferncove_elapsed", Key::Elapsed},
    {"ferncove_fastscan", Key::FastScan},
    {"ferncove_elevated", Key::Elevated},
    {"ferncove_hardlinkcheck", Key::HardLinkCheck},
    {"ferncove_cancelled", Key::Cancelled},
};

// Called for every field of every entry: the length and first letters rule out most names
// before any comparison of the whole text.
template <size_t N>
Key lookup(const KeyName (&table)[N], std::string_view k) {
  if (k.size() < 3) return Key::Unknown;
  for (const auto& e : table)
    if (e.text.size() == k.size() && e.text[0] == k[0] && e.text[1] == k[1] && e.text == k) return e.key;
  return Key::Unknown;
}

std::string_view keyText(Key k) {
  for (const auto& e : infoKeys)
    if (e.key == k) return e.text;
  for (const auto& e : metaKeys)
    if (e.key == k) return e.text;
  return "?";
}

constexpr size_t maxKeyBytes = 64;
constexpr size_t maxTextBytes = 4096;

// Where the parser is in the document.
enum class Phase { Start, Major, Minor, Meta, MetaBody, Root, Tree, AfterRoot, End };

// The parser's handler: a flat state machine; `skip_` counts the open levels of a value it ignores.
class Handler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit Handler(Consumer& c) : c_(c) {
    key_.reserve(maxKeyBytes);
    name_.reserve(256);
  }

  // The error that stopped the parser, when it came from here rather than from the JSON syntax.
  std::optional<Error> fault;

  bool on_document_begin(ec_t&) { return true; }
  bool on_document_end(ec_t&) { return true; }

  bool on_object_begin(ec_t& ec) {
    if (skip_ > 0) return ++skip_, true;
    switch (phase_) {
      case Phase::Meta:
        phase_ = Phase::MetaBody;
        return true;
      case Phase::Tree:
        if (inInfo_) return startSkip();  // an unknown field whose value is an object
        beginInfo();
        return true;
      case Phase::AfterRoot:
        return startSkip();
      case Phase::MetaBody:
        return startSkip();
      case Phase::Root:
        return bad(ec, "the root is not a folder: the fourth element must be a folder's array");
      default:
        return unexpected(ec, "an object");
    }
  }

  bool on_object_end(std::size_t, ec_t& ec) {
    if (skip_ > 0) return --skip_, true;
    if (phase_ == Phase::MetaBody) {
      phase_ = Phase::Root;
      return pass(ec, c_.header(header_));
    }
    // The end of an info block.
    inInfo_ = false;
    if (!hasName_) return bad(ec, "an info block without a name");
    if (auto ok = checkName(ec); !ok) return false;
    e_.name = name_;
    e_.excluded = excluded_;
    e_.skipped = skipped_;
    e_.link = link_;
    e_.owner = owner_;
    if (!e_.hasDev) {
      e_.dev = devs_.empty() ? 0 : devs_.back();
    }
    if (infoIsFolder_) {
      devs_.push_back(e_.dev);
      return pass(ec, c_.enterFolder(e_));
    }
    return pass(ec, c_.file(e_));
  }

  bool on_array_begin(ec_t& ec) {
    if (skip_ > 0) return ++skip_, true;
    switch (phase_) {
      case Phase::Start:
        phase_ = Phase::Major;
        return true;
      case Phase::Root:
        phase_ = Phase::Tree;
        return openFolder();
      case Phase::Tree:
        if (inInfo_) return startSkip();
        if (needInfo_) return bad(ec, "a folder's first element must be its info block, not a folder");
        return openFolder();
      case Phase::MetaBody:
      case Phase::AfterRoot:
        return startSkip();
      case Phase::Meta:
        return bad(ec, "the third element must be the metadata object");
      default:
        return unexpected(ec, "an array");
    }
  }

  bool on_array_end(std::size_t, ec_t& ec) {
    if (skip_ > 0) return --skip_, true;
    switch (phase_) {
      case Phase::Tree:
        if (needInfo_) return bad(ec, "a folder without its info block");
        devs_.pop_back();
        if (--depth_ == 0) phase_ = Phase::AfterRoot;
        return pass(ec, c_.leaveFolder());
      case Phase::AfterRoot:
        phase_ = Phase::End;
        return true;
      default:
        return bad(ec, "the file ends its outer array before the root folder");
    }
  }

  bool on_key_part(json::string_view s, std::size_t, ec_t&) {
    if (skip_ == 0 && key_.size() + s.size() <= maxKeyBytes) key_.append(s.data(), s.size());
    else keyTooLong_ = true;
    return true;
  }

  bool on_key(json::string_view s, std::size_t n, ec_t& ec) {
    on_key_part(s, n, ec);
    if (skip_ == 0) {
      const std::string_view k = keyTooLong_ ? std::string_view() : std::string_view(key_);
      key = phase_ == Phase::MetaBody ? lookup(metaKeys, k) : lookup(infoKeys, k);
      // A field given twice keeps its last value.
      if (std::string* to = textFor(key)) to->clear();
      if (key == Key::Name) hasName_ = false;
    }
    key_.clear();
    keyTooLong_ = false;
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t, ec_t& ec) {
    if (skip_ > 0) return true;
    std::string* to = textFor(key);
    if (!to) return true;
    const size_t cap = key == Key::Name ? maxNameBytes : maxTextBytes;
    if (to->size() + s.size() > cap)
      return bad(ec, std::string(keyText(key)) + " longer than " + std::to_string(cap) + " bytes");
    to->append(s.data(), s.size());
    return true;
  }

  bool on_string(json::string_view s, std::size_t n, ec_t& ec) {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields(ec, "a string");
    if (textFor(key)) {
      if (!on_string_part(s, n, ec)) return false;
      if (key == Key::Name) hasName_ = true;
      return true;
    }
    if (key == Key::Unknown || (phase_ == Phase::MetaBody && !ours(key))) return true;
    return wrongType(ec, "a string");
  }

  bool on_number_part(json::string_view, ec_t&) { return true; }

  bool on_int64(std::int64_t v, json::string_view, ec_t& ec) { return number(v < 0, static_cast<uint64_t>(v), ec); }
  bool on_uint64(std::uint64_t v, json::string_view, ec_t& ec) { return number(false, v, ec); }
  bool on_double(double, json::string_view, ec_t& ec) {
    if (skip_ > 0) return true;
    if (phase_ == Phase::Major || phase_ == Phase::Minor) return bad(ec, "the version is not a whole number");
    if (!fieldOwner()) return scalarOutsideFields(ec, "a number");
    if (key == Key::Unknown || (phase_ == Phase::MetaBody && !ours(key))) return true;
    return bad(ec, std::string(keyText(key)) + ": out of range (not a whole number that fits)");
  }

  bool on_bool(bool b, ec_t& ec) {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields(ec, "true or false");
    switch (key) {
      case Key::Hlnkc: e_.hlnkc = b; return true;
      case Key::ReadError: e_.readError = b; return true;
      case Key::Notreg: e_.notreg = b; return true;
      case Key::Cloud: e_.cloud = b; return true;
      case Key::FurtherName: e_.furtherName = b; return true;
      case Key::FastScan: header_.fastScan = b; return true;
      case Key::Elevated: header_.elevated = b; return true;
      case Key::HardLinkCheck: header_.hardLinkCheck = b; return true;
      case Key::Cancelled: header_.cancelled = b; return true;
      case Key::Unknown: return true;
      default:
        if (phase_ == Phase::MetaBody && !ours(key)) return true;
        return wrongType(ec, "true or false");
    }
  }

  bool on_null(ec_t& ec) {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields(ec, "null");
    return true;  // a field given as null is a field not given
  }

  bool on_comment_part(json::string_view, ec_t&) { return true; }
  bool on_comment(json::string_view, ec_t&) { return true; }

  Key key = Key::Unknown;

  bool finished() const { return phase_ == Phase::End; }
  bool inTree() const { return phase_ == Phase::Tree; }

 private:
  bool fieldOwner() const { return (phase_ == Phase::Tree && inInfo_) || phase_ == Phase::MetaBody; }
  static bool ours(Key k) { return k >= Key::RootKind && k <= Key::Cancelled; }

  std::string* textFor(Key k) {
    if (!fieldOwner()) return nullptr;
    switch (k) {
      case Key::Name: return &name_;
      case Key::Excluded: return &excluded_;
      case Key::Skipped: return &skipped_;
      case Key::Link: return &link_;
      case Key::Owner: return &owner_;
      case Key::Progname: return &header_.progname;
      case Key::Progver: return &header_.progver;
      case Key::RootKind: return &header_.rootKind;
      case Key::FileSystem: return &header_.fileSystem;
      default: return nullptr;
    }
  }

  bool startSkip() {
    skip_ = 1;
    return true;
  }

  bool openFolder() {
    ++depth_;
    needInfo_ = true;
    return true;
  }

  void beginInfo() {
    inInfo_ = true;
    infoIsFolder_ = needInfo_;
    needInfo_ = false;
    hasName_ = false;
    key = Key::Unknown;
    e_ = Entry{};
    name_.clear();
    excluded_.clear();
    skipped_.clear();
    link_.clear();
    owner_.clear();
  }

  Status checkName(ec_t& ec) {
    const std::string_view n = name_;
    const bool root = depth_ == 1 && infoIsFolder_;
    std::string_view why;
    if (n.empty()) why = "an empty name";
    else if (n.find('\0') != std::string_view::npos) why = "a name holding a NUL character";
    else if (!root && (n == "." || n == "..")) why = "the name \".\" or \"..\"";
    else if (!root && n.find('/') != std::string_view::npos) why = "a name holding \"/\"";
    if (why.empty()) return {};
    bad(ec, "an info block with " + std::string(why));
    return std::unexpected(Error("bad name"));
  }

  bool number(bool negative, uint64_t v, ec_t& ec) {
    if (skip_ > 0) return true;
    auto range = [&](uint64_t lo, uint64_t hi, bool allowNegative = false) {
      if ((negative && !allowNegative) || (!negative && (v < lo || v > hi))) {
        std::string text = negative ? std::to_string(static_cast<int64_t>(v)) : std::to_string(v);
        const char* what = phase_ == Phase::Major || phase_ == Phase::Minor ? "the version" : nullptr;
        bad(ec, std::string(what ? what : keyText(key)) + ": " + text + " is out of range (" + std::to_string(lo) +
                    " to " + std::to_string(hi) + ")");
        return false;
      }
      return true;
    };
    switch (phase_) {
      case Phase::Major:
        if (!range(0, 10000)) return false;
        if (v != static_cast<uint64_t>(formatMajor))
          return bad(ec, "major version " + std::to_string(v) + ": only version 1 of the format is read");
        header_.major = static_cast<int64_t>(v);
        phase_ = Phase::Minor;
        return true;
      case Phase::Minor:
        if (!range(0, 10000)) return false;
        header_.minor = static_cast<int64_t>(v);
        phase_ = Phase::Meta;
        return true;
      default:
        break;
    }
    if (!fieldOwner()) return scalarOutsideFields(ec, "a number");
    constexpr uint64_t i64 = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    constexpr uint64_t u64 = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t u32 = std::numeric_limits<uint32_t>::max();
    switch (key) {
      case Key::Asize: return range(0, i64) && (e_.asize = static_cast<int64_t>(v), true);
      case Key::Dsize: return range(0, i64) && (e_.dsize = static_cast<int64_t>(v), true);
      case Key::Dev: return range(0, u64) && (e_.dev = v, e_.hasDev = true);
      case Key::Ino: return range(0, u64) && (e_.ino = v, e_.hasIno = true);
      case Key::Nlink: return range(0, u32) && (e_.nlink = static_cast<uint32_t>(v), true);
      case Key::Uid: return range(0, u32) && (e_.uid = static_cast<uint32_t>(v), e_.hasUid = true);
      case Key::Gid: return range(0, u32) && (e_.gid = static_cast<uint32_t>(v), e_.hasGid = true);
      case Key::Mode: return range(0, 0xffff) && (e_.mode = static_cast<uint16_t>(v), e_.hasMode = true);
      case Key::Mtime:
        if (!negative && !range(0, i64)) return false;
        e_.mtime = static_cast<int64_t>(v);
        e_.hasMtime = true;
        return true;
      case Key::Timestamp:
        if (!negative && v <= i64) header_.timestamp = static_cast<int64_t>(v);
        return true;
      case Key::Started: return range(0, i64) && (header_.startedMs = static_cast<int64_t>(v), true);
      case Key::Elapsed: return range(0, i64) && (header_.elapsedMs = static_cast<int64_t>(v), true);
      case Key::Unknown: return true;
      default:
        if (phase_ == Phase::MetaBody && !ours(key)) return true;
        return wrongType(ec, "a number");
    }
  }

  bool wrongType(ec_t& ec, std::string_view got) {
    return bad(ec, std::string(keyText(key)) + ": " + std::string(got) + " where the format has another type");
  }

  bool scalarOutsideFields(ec_t& ec, std::string_view what) {
    if (phase_ == Phase::AfterRoot) return true;  // later elements of the outer array are not ours to read
    if (phase_ == Phase::Tree) return bad(ec, std::string(what) + " in a folder's array, where only info blocks and folders go");
    return unexpected(ec, what);
  }

  bool unexpected(ec_t& ec, std::string_view what) {
    switch (phase_) {
      case Phase::Start: return bad(ec, "not a scan file: it does not start with an array");
      case Phase::Major: return bad(ec, "not a scan file: the first element must be the major version");
      case Phase::Minor: return bad(ec, "not a scan file: the second element must be the minor version");
      case Phase::Meta: return bad(ec, "the third element must be the metadata object");
      case Phase::Root: return bad(ec, "the root is not a folder: the fourth element must be a folder's array");
      default: return bad(ec, std::string("unexpected ") + std::string(what));
    }
  }

  bool bad(ec_t& ec, std::string text) {
    if (!fault) fault = Error(std::move(text));
    ec = json::error::syntax;  // any code: the text above is what is reported
    return false;
  }

  bool pass(ec_t& ec, Status s) {
    if (s) return true;
    if (!fault) fault = std::move(s.error());
    ec = json::error::syntax;
    return false;
  }

  Consumer& c_;
  Phase phase_ = Phase::Start;
  Header header_;
  Entry e_;
  std::string key_;
  bool keyTooLong_ = false;
  std::string name_, excluded_, skipped_, link_, owner_;
  std::vector<uint64_t> devs_;  // the device of each open folder, inherited by its entries
  int depth_ = 0;               // open folder arrays
  int skip_ = 0;
  bool needInfo_ = false;
  bool inInfo_ = false;
  bool infoIsFolder_ = false;
  bool hasName_ = false;
};

std::string parserText(const ec_t& ec) {
  if (ec == json::error::too_deep)
    return "folders nested deeper than " + std::to_string(maxFolderDepth) + " levels";
  if (ec == json::error::incomplete) return "the file is cut off (the JSON ends early)";
  if (ec == json::error::illegal_leading_surrogate || ec == json::error::illegal_trailing_surrogate)
    return "a string holds a broken \\u escape (a lone surrogate)";
  return "not valid JSON (" + ec.message() + ")";
}

constexpr size_t readChunk = size_t{1} << 18;

bool onlySpace(std::string_view s) {
  for (char ch : s)
    if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') return false;
  return true;
}

}  // namespace

Status read(Input& in, Consumer& c, std::stop_token stop) {
  json::parse_options opt;
  // The outer array, the folders and an info block with one nested unknown value.
  opt.max_depth = static_cast<std::size_t>(maxFolderDepth) + 3;
  opt.allow_invalid_utf8 = true;  // names are the disk's bytes, as the other tools write them
  json::basic_parser<Handler> p(opt, c);
  std::vector<char> buf(readChunk);
  uint64_t offset = 0;
  auto at = [&](uint64_t pos, const std::string& text) {
    return std::unexpected(Error("at byte " + std::to_string(pos) + ": " + text));
  };
  for (;;) {
    if (stop.stop_requested()) return fail("cancelled");
    auto got = in.read(buf);
    if (!got) return std::unexpected(got.error());
    const size_t n = *got;
    if (p.done()) {
      if (!onlySpace(std::string_view(buf.data(), n))) return at(offset, "stray text after the scan's end");
    } else {
      ec_t ec;
      const size_t used = p.write_some(n > 0, buf.data(), n, ec);
      if (ec) {
        if (p.handler().fault) return at(offset + used, p.handler().fault->text);
        return at(offset + used, parserText(ec));
      }
      if (p.done() && !onlySpace(std::string_view(buf.data() + used, n - used)))
        return at(offset + used, "stray text after the scan's end");
    }
    offset += n;
    if (n == 0) break;
  }
  if (!p.done()) return at(offset, "the file is cut off (the JSON ends early)");
  if (!p.handler().finished()) return at(offset, "the file holds no root folder");
  return {};
}

Status readFile(const std::string& path, Consumer& c, std::stop_token stop, uint64_t unpackCap) {
  auto in = Input::open(path, unpackCap);
  if (!in) return std::unexpected(in.error());
  return read(*in, c, std::move(stop));
}

}  // namespace fdsa::scanfile
