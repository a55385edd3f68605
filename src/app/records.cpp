/*
 * Writes each record the page receives as one JSON object through JsonOut, its keys in a fixed
 * order. Lists go through the list helper, which writes an empty vector as null. Records the JSON
 * report writes too take their shared fields from fdsa::writeFields through record, which lets the
 * caller add keys before the object closes. File rows and duplicate groups add IsFile true and
 * folder rows add IsFile false, so the page can tell the two apart in one list.
 */
#include "app/records.h"

#include <algorithm>
#include <chrono>

#include "report/json.h"

namespace fdsa::app {

namespace {

// Lists with no entries are written as null.
template <class T, class F>
void list(JsonOut& w, const std::vector<T>& items, F&& one) {
  // An empty list writes null and no brackets at all, so the page receives null, never [].
  if (items.empty()) return w.null();
  w.beginArray();
  for (const T& it : items) one(it);
  w.endArray();
}

void strings(JsonOut& w, const std::vector<std::string>& items) {
  list(w, items, [&](const std::string& s) { w.str(s); });
}

// A record the JSON report writes too, as one object: the same fields, and then `more`.
template <class T, class More>
void record(JsonOut& w, const T& v, More&& more) {
  w.beginObject();
  // The qualified name reaches the report's field writers in namespace fdsa rather than this
  // namespace's writeFields for NodeView.
  fdsa::writeFields(w, v);
  more();
  w.endObject();
}
template <class T>
void record(JsonOut& w, const T& v) {
  record(w, v, [] {});
}

}  // namespace

void write(JsonOut& w, const NodeView& v) {
  w.beginObject();
  writeFields(w, v);
  w.b("IsFile", false);
  // Only the more row carries Offset, the subfolder at which its page of rows starts.
  if (v.Kind == "more") w.i("Offset", v.Offset);
  w.endObject();
}

void writeFields(JsonOut& w, const NodeView& v) {
  w.i("ID", v.ID);
  w.s("Kind", v.Kind);
  w.s("Name", v.Name);
  w.s("Path", v.Path);
  w.i("Size", v.Size);
  w.i("Alloc", v.Alloc);
  w.i("Files", v.Files);
  w.i("Dirs", v.Dirs);
  w.i("Newest", v.Newest);
  w.s("Skipped", v.Skipped);
  w.b("HasKids", v.HasKids);
  w.b("HasPrev", v.HasPrev);
  w.i("PrevSize", v.PrevSize);
  w.i("PrevAlloc", v.PrevAlloc);
}

void write(JsonOut& w, const Progress& p) {
  w.beginObject();
  w.i("Files", p.Files);
  w.i("Dirs", p.Dirs);
  w.i("Bytes", p.Bytes);
  w.i("Errors", p.Errors);
  w.s("Current", p.Current);
  // The duration is cut to whole milliseconds: 1.9996 s gives 1999.
  w.i("ElapsedMs", std::chrono::duration_cast<std::chrono::milliseconds>(p.Elapsed).count());
  w.key("Live");
  list(w, p.Live, [&](const LiveFolder& f) {
    w.beginObject();
    w.s("Name", f.Name);
    w.i("Size", f.Size);
    w.i("Files", f.Files);
    w.endObject();
  });
  w.s("Phase", p.Phase);
  w.i("HashDone", p.HashDone);
  w.i("HashTotal", p.HashTotal);
  w.endObject();
}

void write(JsonOut& w, const Count& c) { record(w, c); }

void write(JsonOut& w, const SnapInfo& s) {
  w.beginObject();
  w.s("ID", s.ID);
  w.s("When", s.When);
  w.i("Size", s.Size);
  w.i("Alloc", s.Alloc);
  w.i("Files", s.Files);
  w.endObject();
}

void write(JsonOut& w, const std::vector<ScanError>& items) {
  list(w, items, [&](const ScanError& e) { record(w, e); });
}

void write(JsonOut& w, const std::vector<FileInfo>& items) {
  // The report's fields come first, then IsFile.
  list(w, items, [&](const FileInfo& f) { record(w, f, [&] { w.b("IsFile", true); }); });
}

void write(JsonOut& w, const std::vector<CatStat>& items) {
  list(w, items, [&](const CatStat& c) { record(w, c); });
}

// The per-extension age counters stay in the engine.
void write(JsonOut& w, const std::vector<ExtStat>& items) {
  list(w, items, [&](const ExtStat& e) {
    w.beginObject();
    w.s("Ext", e.Ext);
    w.s("Category", e.Category);
    w.i("Files", e.Files);
    w.i("Size", e.Size);
    w.i("Alloc", e.Alloc);
    w.i("Largest", e.Largest);
    w.endObject();
  });
}

void write(JsonOut& w, const std::vector<AgeBucket>& items) {
  list(w, items, [&](const AgeBucket& a) { record(w, a); });
}

void write(JsonOut& w, const std::vector<OwnerStat>& items) {
  list(w, items, [&](const OwnerStat& o) { record(w, o); });
}

void write(JsonOut& w, const std::vector<CatAge>& items) {
  list(w, items, [&](const CatAge& c) {
    w.beginObject();
    w.s("Category", c.Category);
    w.key("Age");
    w.beginArray();
    // The inner Age list is always written as an array, [] when empty, unlike the outer list,
    // which becomes null.
    for (const AgeBucket& a : c.Age) record(w, a);
    w.endArray();
    w.endObject();
  });
}

void write(JsonOut& w, const std::vector<Suggestion>& items) {
  list(w, items, [&](const Suggestion& s) {
    w.beginObject();
    w.s("ID", s.ID);
    w.s("Title", s.Title);
    w.s("Why", s.Why);
    w.s("How", s.How);
    w.i("Size", s.Size);
    w.i("Alloc", s.Alloc);
    w.i("Files", s.Files);
    w.i("Places", s.Places);
    w.key("Paths");
    strings(w, s.Paths);
    w.key("IsFile");
    // IsFile runs parallel to Paths, one entry per path, all holding the same value. With no
    // paths, both keys are null.
    list(w, s.Paths, [&](const std::string&) { w.boolean(s.PathsAreFiles); });
    w.endObject();
  });
}

void write(JsonOut& w, const DupResult& d, size_t maxGroups) {
  w.beginObject();
  w.key("Groups");
  // Only the first maxGroups groups are written: with 500 groups and a maxGroups of 100, groups 0
  // to 99 go out. When n is 0, Groups is null.
  const size_t n = std::min(d.Groups.size(), maxGroups);
  if (n == 0) {
    w.null();
  } else {
    w.beginArray();
    for (size_t k = 0; k < n; ++k) record(w, d.Groups[k], [&] { w.b("IsFile", true); });
    w.endArray();
  }
  // The totals go into the same object after Groups and cover every group, not only those written.
  dupTotals(w, d);
  w.endObject();
}

}  // namespace fdsa::app
