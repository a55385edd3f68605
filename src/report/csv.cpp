/*
 * Writes one chosen table of a scan result as CSV for spreadsheets, and builds the dates and
 * default file names that the exports share. writeCSV and writeCSVInto check the kind first. A
 * CsvOut then collects each row's fields into a ChunkedOut buffer, which passes them to the
 * OutFile in writes of at least 4096 bytes, except the last. The table function that tableOf picks
 * drives the rows. Each field is made valid UTF-8, given an apostrophe if it could be read as a
 * formula, and then quoted where needed.
 */
#include "report/csv.h"

#include <charconv>
#include <vector>

#include "base/civil.h"
#include "base/format.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/outfile.h"

namespace fdsa {

namespace {

// Pure ASCII text lets field skip the validUTF8 pass.
bool ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether text begins with a Unicode white-space character.
bool beginsWithSpace(std::string_view s) {
  if (s.empty()) return false;
  const UTF8Char u = nextUTF8(s, 0);
  if (!u.valid) return false;
  const char32_t c = u.c;
  // Tab through carriage return, NEL, no-break space and the other Unicode spaces; a field that
  // starts with any of them is quoted by needsQuotes.
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool needsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f == "\\.") return true;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return beginsWithSpace(f);
}

void appendGuarded(std::string& out, std::string_view f) {
  // A field that starts with =, +, -, @, tab or CR gets a leading apostrophe, so that a
  // spreadsheet does not run it as a formula: "=SUM(A1)" is written as "'=SUM(A1)".
  if (!f.empty() && std::string_view("=+-@\t\r").find(f[0]) != std::string_view::npos) out += '\'';
  out += f;
}

// Text for a report file, collected into pieces of 4096 bytes before each write.
class ChunkedOut {
 public:
  static constexpr size_t chunk = 4096;
  // Twice the chunk is reserved, so a buffer just under 4096 bytes can usually take one more row
  // without growing.
  explicit ChunkedOut(OutFile& f) : f_(f) { buf_.reserve(chunk * 2); }
  ChunkedOut(const ChunkedOut&) = delete;
  ChunkedOut& operator=(const ChunkedOut&) = delete;

  std::string& text() { return buf_; }  // append, then call spill
  // Writes only once the buffer reaches the chunk size, so every write holds at least 4096 bytes
  // except the last one, which flush makes.
  void spill() {
    if (buf_.size() >= chunk) flush();
  }
  void put(std::string_view s) {
    buf_ += s;
    spill();
  }
  // Writes whatever is buffered. There is no destructor that flushes, so the caller must call this
  // at the end or the tail is lost.
  void flush() {
    f_.write(buf_);
    buf_.clear();
  }

 private:
  OutFile& f_;
  std::string buf_;
};

// Writes rows field by field: clean UTF-8, guarded, quoted where needed, LF line ends.
class CsvOut {
 public:
  explicit CsvOut(OutFile& f) : out_(f) {}

  // The comma goes before every field except the first of a row. Non-ASCII text is repaired into
  // clean_, which f then views, so clean_ must not change before guarding is done. The guard is
  // added before the quoting test, so the field is judged as it will be written: a"b becomes
  // "a""b".
  void field(std::string_view raw) {
    if (!first_) out_.text() += ',';
    first_ = false;
    std::string_view f = raw;
    if (!ascii(raw)) f = clean_ = validUTF8(raw);
    guarded_.clear();
    appendGuarded(guarded_, f);
    std::string& t = out_.text();
    if (!needsQuotes(guarded_)) {
      t += guarded_;
      return;
    }
    t += '"';
    for (char c : guarded_) {
      if (c == '"') t += '"';
      t += c;
    }
    t += '"';
  }

  // 24 characters hold any int64_t; the longest form, the minimum with its sign, has 20.
  void field(int64_t n) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, n);
    field(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  }

  void row(std::initializer_list<std::string_view> fields) {
    for (std::string_view f : fields) field(f);
    end();
  }

  // Rows end with LF, not CRLF. The buffer spills only here and in put, so buffered rows are never
  // split across writes.
  void end() {
    out_.text() += '\n';
    first_ = true;
    out_.spill();
  }

  // Skips quoting and the comma logic; it is used for the byte order mark.
  void raw(std::string_view s) { out_.put(s); }
  void flush() { out_.flush(); }

 private:
  ChunkedOut out_;
  std::string clean_, guarded_;
  bool first_ = true;
};

// Every folder, parent before children in the tree's order. Paths are built as the walk goes
// rather than from each node's parents, and without recursion: trees may be very deep.
void folders(CsvOut& w, const Result& r) {
  // The header row is always written, even for a result with no tree.
  w.row({"Path", "Size (bytes)", "Size on disk (bytes)", "Files", "Folders", "Newest file", "Note"});
  if (!r.Root) return;
  struct Visit {
    const Node* n;
    size_t parentLen;
  };
  // Each stacked node carries the length of its parent's path, so path is cut back to that length
  // and the node's name appended, and one string is reused through the whole walk.
  std::vector<Visit> stack{{r.Root, 0}};
  std::string path;
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    if (v.n == r.Root) {
      // The root's Name already holds the whole root path.
      path.assign(v.n->Name);
    } else {
      path.resize(v.parentLen);
      platform::appendPath(path, v.n->Name);
    }
    const Node& n = *v.n;
    w.field(path);
    w.field(n.Size);
    w.field(n.Alloc);
    w.field(n.Files);
    w.field(n.Dirs);
    w.field(isoDate(n.Newest));
    w.field(n.StateText());
    w.end();
    // Children are pushed in reverse, so the first child is popped first and the rows keep the
    // tree's order.
    for (auto it = n.Children.rbegin(); it != n.Children.rend(); ++it) stack.push_back({*it, path.size()});
  }
}

void files(CsvOut& w, const Result& r) {
  w.row({"Path", "Size (bytes)", "Size on disk (bytes)", "Modified"});
  for (const FileInfo& f : r.Top) {
    w.field(f.Path);
    w.field(f.Size);
    w.field(f.Alloc);
    w.field(isoDate(f.Modified));
    w.end();
  }
}

void types(CsvOut& w, const Result& r) {
  w.row({"Extension", "Category", "Files", "Size (bytes)", "Size on disk (bytes)", "Largest file (bytes)"});
  for (const ExtStat& e : r.Exts) {
    w.field(e.Ext);
    w.field(e.Category);
    w.field(e.Files);
    w.field(e.Size);
    w.field(e.Alloc);
    w.field(e.Largest);
    w.end();
  }
}

void categories(CsvOut& w, const Result& r) {
  w.row({"Category", "Files", "Size (bytes)", "Size on disk (bytes)", "Average (bytes)", "Largest file (bytes)"});
  for (const CatStat& c : r.Categories) {
    w.field(c.Category);
    w.field(c.Files);
    w.field(c.Size);
    w.field(c.Alloc);
    w.field(c.AverageSize());
    w.field(c.Largest);
    w.end();
  }
}

void age(CsvOut& w, const Result& r) {
  w.row({"Last modified", "Files", "Size (bytes)", "Size on disk (bytes)"});
  for (const AgeBucket& a : r.Age) {
    w.field(a.Label);
    w.field(a.Files);
    w.field(a.Size);
    w.field(a.Alloc);
    w.end();
  }
}

void owners(CsvOut& w, const Result& r) {
  w.row({"Owner", "SID", "Files", "Size (bytes)", "Size on disk (bytes)"});
  for (const OwnerStat& o : r.Owners) {
    w.field(o.Owner);
    w.field(o.SID);
    w.field(o.Files);
    w.field(o.Size);
    w.field(o.Alloc);
    w.end();
  }
}

void duplicates(CsvOut& w, const Result& r) {
  w.row({"Group", "File", "Size (bytes)", "Copies in group"});
  int64_t number = 0;
  // Reached only after checkCSV has made sure that Dupes is set.
  for (const DupGroup& g : r.Dupes->Groups) {
    ++number;
    for (const std::string& f : g.Files) {
      w.field(number);
      w.field(f);
      w.field(g.Size);
      w.field(static_cast<int64_t>(g.Files.size()));
      w.end();
    }
  }
}

using TableFn = void (*)(CsvOut&, const Result&);

// Returns null for an unknown kind, which checkCSV reports; the names here must match csvKinds in
// the header.
TableFn tableOf(std::string_view kind) {
  if (kind == "folders") return folders;
  if (kind == "files") return files;
  if (kind == "types") return types;
  if (kind == "categories") return categories;
  if (kind == "age") return age;
  if (kind == "owners") return owners;
  if (kind == "duplicates") return duplicates;
  return nullptr;
}

}  // namespace

std::string csvSafe(std::string_view field) {
  std::string out;
  appendGuarded(out, field);
  return out;
}

std::string isoDate(int64_t unixSeconds) {
  // Times of zero or less, and any time knownTime rejects, give an empty cell.
  if (unixSeconds <= 0 || !knownTime(unixSeconds)) return {};
  return isoMinute(localTime(unixSeconds, platform::utcOffsetSeconds));
}

std::string defaultName(const Result& r, std::string_view kind, std::string_view extension) {
  std::string_view root = r.RootPath;
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  while (!root.empty() && isSep(root.front())) root.remove_prefix(1);
  while (!root.empty() && isSep(root.back())) root.remove_suffix(1);
  std::string text;
  // For C:\Users\Ann the colon is dropped and the backslashes become blanks, giving "C Users Ann".
  for (char c : root) {
    if (c == ':') continue;
    // Separators, and control characters that a file name should not carry, become blanks.
    text += isSep(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  // Only the last 60 bytes are kept. The cut moves forward past UTF-8 continuation bytes
  // (10xxxxxx), so the text starts on a whole character.
  if (text.size() > 60) {
    size_t cut = text.size() - 60;
    // Start at a whole character rather than inside one.
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    text.erase(0, cut);
  }
  std::string name = "Ferncove Disk Space Analyzer - ";
  name += validUTF8(text);
  name += " - ";
  name += validUTF8(kind);
  name += " - ";
  name += isoDay(localTime(r.Started, platform::utcOffsetSeconds));
  name += '.';
  name += validUTF8(extension);
  return name;
}

Status checkCSV(const Result& r, std::string_view kind) {
  if (!tableOf(kind)) return fail("unknown table " + fmtQuote(kind));
  if (kind == "duplicates" && !r.Dupes) return fail("duplicates were not searched in this scan");
  return {};
}

// The check runs before create, so an unknown kind leaves no file behind; writeCSVInto then checks
// again.
Status writeCSV(const std::string& path, const Result& r, std::string_view kind) {
  if (Status st = checkCSV(r, kind); !st) return st;
  auto f = OutFile::create(path);
  if (!f) return std::unexpected(f.error());
  return writeCSVInto(*f, r, kind);
}

Status writeCSVInto(OutFile& f, const Result& r, std::string_view kind) {
  if (Status st = checkCSV(r, kind); !st) {
    (void)f.close();
    return st;
  }
  {
    CsvOut w(f);
    // A UTF-8 byte order mark, so spreadsheet programs can tell the encoding.
    w.raw("\xEF\xBB\xBF");
    tableOf(kind)(w, r);
    w.flush();
  }
  return f.close();
}

}  // namespace fdsa
