/*
 * Formats a scan file as nested JSON arrays. begin opens the outer array with two numbers and a
 * header object. Each folder becomes an array whose first element is its own object, followed by
 * its files and sub-folders, and finish closes the outer array. Text gathers in buf_ and goes to
 * out_ once it passes flushAt, and again at finish.
 */
#include "scan/scanfile/writer.h"

#include <charconv>

#include "base/json_out.h"

namespace fdsa::scanfile {
namespace {
constexpr size_t flushAt = size_t{1} << 20;
// Names keep the disk's bytes: a file read back gives the very same names.
constexpr JsonStyle style{.keepBytes = true};
}  // namespace

// The headroom past flushAt leaves room for the entry that pushes the buffer over, since the size
// is checked only after a whole entry is appended.
Writer::Writer(Output& out) : out_(out) { buf_.reserve(flushAt + 65536); }

void Writer::begin(const Header& h) {
  began_ = true;
  buf_ += "[1,2,";
  JsonOut w(buf_, style);
  w.beginObject();
  w.s("progname", h.progname);
  w.s("progver", h.progver);
  if (h.timestamp > 0) w.i("timestamp", h.timestamp);
  if (!h.rootKind.empty()) w.s("ferncove_rootkind", h.rootKind);
  if (!h.fileSystem.empty()) w.s("ferncove_filesystem", h.fileSystem);
  if (h.startedMs > 0) w.i("ferncove_started", h.startedMs);
  // Unlike the other numbers, zero is written here; only a negative elapsed time is left out.
  if (h.elapsedMs >= 0) w.i("ferncove_elapsed", h.elapsedMs);
  if (h.fastScan) w.b("ferncove_fastscan", true);
  if (h.elevated) w.b("ferncove_elevated", true);
  if (h.hardLinkCheck) w.b("ferncove_hardlinkcheck", true);
  if (h.cancelled) w.b("ferncove_cancelled", true);
  w.endObject();
  buf_ += ",\n";
}

// Per entry the keys are known and need no escaping: they are appended as they are, and only the
// texts go through the JSON writer.
void Writer::text(std::string_view key, std::string_view value) {
  buf_ += key;
  JsonOut(buf_, style).str(value);
}

template <class T>
void Writer::number(std::string_view key, T value) {
  buf_ += key;
  char digits[24];
  // 24 characters hold any 64-bit integer, which needs at most 20 digits and a sign.
  buf_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void Writer::info(const Entry& e, bool folder) {
  text("{\"name\":", e.name);
  if (e.asize != 0) number(",\"asize\":", e.asize);
  if (e.dsize != 0) number(",\"dsize\":", e.dsize);
  // The root always writes its device. Below it, an entry writes one only when it has a device
  // that differs from the enclosing folder's: inside a folder on device 5, a file on 5 writes none
  // and a file on 7 writes "dev":7.
  if (devs_.empty() || (e.hasDev && e.dev != devs_.back())) number(",\"dev\":", e.dev);
  if (e.hlnkc) {
    number(",\"ino\":", e.ino);
    buf_ += ",\"hlnkc\":true";
    if (e.nlink > 0) number(",\"nlink\":", e.nlink);
  }
  if (e.readError) buf_ += ",\"read_error\":true";
  if (!e.excluded.empty()) text(",\"excluded\":", e.excluded);
  if (e.notreg) buf_ += ",\"notreg\":true";
  if (e.hasUid) number(",\"uid\":", e.uid);
  if (e.hasGid) number(",\"gid\":", e.gid);
  if (e.hasMode) number(",\"mode\":", e.mode);
  if (e.hasMtime) number(",\"mtime\":", e.mtime);
  if (!e.skipped.empty()) text(",\"ferncove_skipped\":", e.skipped);
  if (!e.link.empty()) text(",\"ferncove_link\":", e.link);
  if (!e.owner.empty()) text(",\"ferncove_owner\":", e.owner);
  if (e.cloud) buf_ += ",\"ferncove_cloud\":true";
  if (e.furtherName) buf_ += ",\"ferncove_hardlink\":true";
  if (e.special) buf_ += ",\"ferncove_special\":true";
  if (e.files != 0) number(",\"ferncove_files\":", e.files);
  buf_ += '}';
  // A folder without a device of its own takes its parent's, so its children are compared against
  // that.
  if (folder) devs_.push_back(devs_.empty() || e.hasDev ? e.dev : devs_.back());
}

void Writer::enterFolder(const Entry& e) {
  // The root's array follows the header's ",\n"; any other folder is an element after its parent's
  // object or an earlier sibling.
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
  // After a failed write, err_ keeps that error and nothing more is written, but the buffer is
  // still cleared so memory stays bounded.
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
