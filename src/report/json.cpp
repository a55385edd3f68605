/*
 * Builds the JSON report of one scan as a single indented object. The public writeFields overloads
 * each write one record's members into an object the caller has already opened. The local helpers
 * wrap them: list and records make arrays of objects, count makes one object, and dupes makes the
 * duplicate section. document sets the top-level keys in a fixed order. writeJSONInto renders the
 * whole text into memory first, then writes it once and closes the file.
 */
#include "report/json.h"

#include "base/civil.h"
#include "base/json_out.h"
#include "platform/process.h"
#include "report/jsontext.h"
#include "report/outfile.h"

namespace fdsa {

void writeFields(JsonOut& w, const FileInfo& f) {
  w.s("Path", f.Path);
  w.i("Size", f.Size);
  w.i("Alloc", f.Alloc);
  // An unknown modification time is written as 0, not as null.
  w.i("Modified", knownOrZero(f.Modified));
}

void writeFields(JsonOut& w, const CatStat& c) {
  w.s("Category", c.Category);
  w.i("Files", c.Files);
  w.i("Size", c.Size);
  w.i("Alloc", c.Alloc);
  w.i("Largest", c.Largest);
}

void writeFields(JsonOut& w, const AgeBucket& a) {
  w.s("Label", a.Label);
  w.i("Files", a.Files);
  w.i("Size", a.Size);
  w.i("Alloc", a.Alloc);
}

void writeFields(JsonOut& w, const OwnerStat& o) {
  w.s("Owner", o.Owner);
  w.s("SID", o.SID);
  w.i("Files", o.Files);
  w.i("Size", o.Size);
  w.i("Alloc", o.Alloc);
}

void writeFields(JsonOut& w, const ScanError& e) {
  w.s("Path", e.Path);
  w.s("Err", e.Err);
}

void writeFields(JsonOut& w, const Count& c) {
  w.i("Files", c.Files);
  w.i("Size", c.Size);
}

void writeFields(JsonOut& w, const DupGroup& g) {
  w.i("Size", g.Size);
  // The paths are plain strings in an array, not objects.
  w.key("Files");
  w.beginArray();
  for (const std::string& f : g.Files) w.str(f);
  w.endArray();
}

void dupTotals(JsonOut& w, const DupResult& d) {
  w.i("Wasted", d.Wasted);
  w.i("Files", d.Files);
  w.i("Checked", d.Checked);
  w.i("Skipped", d.Skipped);
}

namespace {

// Lists with no entries are written as null.
template <class List, class F>
void list(JsonOut& w, std::string_view key, const List& items, F&& one) {
  w.key(key);
  // An empty list becomes null instead of [], and the key is still written.
  if (items.empty()) return w.null();
  w.beginArray();
  for (const auto& it : items) {
    w.beginObject();
    one(it);
    w.endObject();
  }
  w.endArray();
}

// Each member of the list as an object of its fields.
template <class List>
void records(JsonOut& w, std::string_view key, const List& items) {
  // The writeFields overload is chosen by the element's type, so each record type needs one.
  list(w, key, items, [&](const auto& it) { writeFields(w, it); });
}

void count(JsonOut& w, std::string_view key, const Count& c) {
  w.key(key);
  w.beginObject();
  writeFields(w, c);
  w.endObject();
}

void dupes(JsonOut& w, const DupResult& d) {
  w.key("Dupes");
  w.beginObject();
  w.key("Groups");
  w.beginArray();  // [] rather than null when there are none
  for (const DupGroup& g : d.Groups) {
    w.beginObject();
    writeFields(w, g);
    w.endObject();
  }
  w.endArray();
  dupTotals(w, d);
  w.endObject();
}

void document(JsonOut& w, const Result& r) {
  // When there is no root tree, a default Node supplies the totals, so every top-level key is
  // still written.
  static const Node empty;
  const Node& root = r.Root ? *r.Root : empty;

  w.beginObject();
  w.s("Tool", "Ferncove Disk Space Analyzer");
  w.s("Version", FDSA_VERSION);
  w.s("RootPath", r.RootPath);
  if (r.StartedKnown) w.s("Scanned", rfc3339Local(r.Started, platform::utcOffsetSeconds));
  else w.key("Scanned"), w.null();
  w.i("Size", root.Size);
  w.i("Alloc", root.Alloc);
  w.i("Files", root.Files);
  w.i("Folders", root.Dirs);
  w.s("Elapsed", durationText(r.Elapsed));
  w.s("FileSystem", r.FileSystem);
  w.b("FastScan", r.FastScan);
  // The children are pointers, so their fields are written here instead of by writeFields. Only
  // the root's direct children are listed.
  list(w, "TopFolders", root.Children, [&](const Node* c) {
    w.s("Name", c->Name);
    w.i("Size", c->Size);
    w.i("Alloc", c->Alloc);
    w.i("Files", c->Files);
  });
  records(w, "Top", r.Top);
  records(w, "Categories", r.Categories);
  records(w, "Age", r.Age);
  // Owners and Dupes are left out entirely when absent, unlike the lists that come out as null.
  if (!r.Owners.empty()) records(w, "Owners", r.Owners);
  if (r.Dupes) dupes(w, *r.Dupes);
  count(w, "CloudOnly", r.CloudOnly);
  count(w, "HardLinks", r.HardLinks);
  w.i("ErrorCount", r.ErrorCount);
  records(w, "Errors", r.Errors);
  // Only a stopped scan carries the key, so readers of complete reports see no change.
  if (r.Cancelled) w.b("Cancelled", true);
  w.endObject();
}

}  // namespace

Status writeJSON(const std::string& path, const Result& r) {
  auto f = OutFile::create(path);
  if (!f) return std::unexpected(f.error());
  return writeJSONInto(*f, r);
}

Status writeJSONInto(OutFile& f, const Result& r) {
  // The whole document is built before any byte reaches the file.
  std::string text;
  // Not the page's style: a report is UTF-8 text, so a name that is not UTF-8 has U+FFFD in it.
  JsonOut w(text, {.indent = true, .htmlSafe = true});
  document(w, r);
  f.write(text);
  // close returns the first error of the write, the flush or the close.
  return f.close();
}

}  // namespace fdsa
