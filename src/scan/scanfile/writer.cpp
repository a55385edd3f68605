#include "scan/scanfile/writer.h"

#include <charconv>

namespace fdsa::scanfile {
namespace {
constexpr size_t flushAt = size_t{1} << 20;

template <class T>
void appendNumber(std::string& out, T v) {
  char tmp[24];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  out.append(tmp, r.ptr);
}

void field(std::string& out, std::string_view key) {
  out += ",\"";
  out += key;
  out += "\":";
}

template <class T>
void numberField(std::string& out, std::string_view key, T v) {
  field(out, key);
  appendNumber(out, v);
}

void textField(std::string& out, std::string_view key, std::string_view v) {
  field(out, key);
  out += '"';
  appendEscaped(out, v);
  out += '"';
}

void trueField(std::string& out, std::string_view key) {
  field(out, key);
  out += "true";
}
}  // namespace

void appendEscaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    out += '\\';
    switch (ch) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      default:
        out += "u00";
        out += hex[ch >> 4];
        out += hex[ch & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
}

Writer::Writer(Output& out) : out_(out) { buf_.reserve(flushAt + 65536); }

void Writer::begin(const Header& h) {
  began_ = true;
  buf_ += "[1,2,{\"progname\":\"";
  appendEscaped(buf_, h.progname);
  buf_ += "\",\"progver\":\"";
  appendEscaped(buf_, h.progver);
  buf_ += '"';
  numberField(buf_, "timestamp", h.timestamp);
  if (!h.rootKind.empty()) textField(buf_, "ferncove_rootkind", h.rootKind);
  if (!h.fileSystem.empty()) textField(buf_, "ferncove_filesystem", h.fileSystem);
  if (h.startedMs > 0) numberField(buf_, "ferncove_started", h.startedMs);
  if (h.elapsedMs >= 0) numberField(buf_, "ferncove_elapsed", h.elapsedMs);
  if (h.fastScan) trueField(buf_, "ferncove_fastscan");
  if (h.elevated) trueField(buf_, "ferncove_elevated");
  if (h.hardLinkCheck) trueField(buf_, "ferncove_hardlinkcheck");
  if (h.cancelled) trueField(buf_, "ferncove_cancelled");
  buf_ += "},\n";
}

void Writer::info(const Entry& e, bool folder) {
  buf_ += "{\"name\":\"";
  appendEscaped(buf_, e.name);
  buf_ += '"';
  if (e.asize != 0) numberField(buf_, "asize", e.asize);
  if (e.dsize != 0) numberField(buf_, "dsize", e.dsize);
  if (devs_.empty() || (e.hasDev && e.dev != devs_.back())) numberField(buf_, "dev", e.dev);
  if (e.hlnkc) {
    numberField(buf_, "ino", e.ino);
    trueField(buf_, "hlnkc");
    if (e.nlink > 0) numberField(buf_, "nlink", e.nlink);
  }
  if (e.readError) trueField(buf_, "read_error");
  if (!e.excluded.empty()) textField(buf_, "excluded", e.excluded);
  if (e.notreg) trueField(buf_, "notreg");
  if (e.hasUid) numberField(buf_, "uid", e.uid);
  if (e.hasGid) numberField(buf_, "gid", e.gid);
  if (e.hasMode) numberField(buf_, "mode", e.mode);
  if (e.hasMtime) numberField(buf_, "mtime", e.mtime);
  if (!e.skipped.empty()) textField(buf_, "ferncove_skipped", e.skipped);
  if (!e.link.empty()) textField(buf_, "ferncove_link", e.link);
  if (!e.owner.empty()) textField(buf_, "ferncove_owner", e.owner);
  if (e.cloud) trueField(buf_, "ferncove_cloud");
  buf_ += '}';
  if (folder) devs_.push_back(devs_.empty() || e.hasDev ? e.dev : devs_.back());
}

void Writer::enterFolder(const Entry& e) {
  if (!devs_.empty()) buf_ += ",\n";
  buf_ += '[';
  info(e, true);
  flushIfFull();
}

void Writer::file(const Entry& e) {
  buf_ += ",\n";
  info(e, false);
  flushIfFull();
}

void Writer::leaveFolder() {
  if (!devs_.empty()) devs_.pop_back();
  buf_ += ']';
}

void Writer::flushIfFull() {
  if (buf_.size() < flushAt) return;
  if (err_) err_ = out_.write(buf_);
  buf_.clear();
}

Status Writer::finish() {
  if (!began_) return fail("nothing was written");
  buf_ += "]\n";
  if (err_) err_ = out_.write(buf_);
  buf_.clear();
  if (!err_) return err_;
  return out_.finish();
}

}  // namespace fdsa::scanfile
