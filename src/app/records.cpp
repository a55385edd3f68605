#include "app/records.h"

#include <algorithm>
#include <chrono>

#include "report/json.h"

namespace fdsa::app {

namespace {

// Lists with no entries are written as null.
template <class T, class F>
void list(JsonOut& w, const std::vector<T>& items, F&& one) {
  if (items.empty()) return w.null();
  w.beginArray();
  for (const T& it : items) one(it);
  w.endArray();
}

void strings(JsonOut& w, const std::vector<std::string>& items) {
  list(w, items, [&](const std::string& s) { w.str(s); });
}

void write(JsonOut& w, const AgeBucket& a) {
  w.beginObject();
  w.s("Label", a.Label);
  w.i("Files", a.Files);
  w.i("Size", a.Size);
  w.i("Alloc", a.Alloc);
  w.endObject();
}

}  // namespace

void write(JsonOut& w, const NodeView& v) {
  w.beginObject();
  writeFields(w, v);
  w.b("IsFile", false);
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

void write(JsonOut& w, const Count& c) {
  w.beginObject();
  w.i("Files", c.Files);
  w.i("Size", c.Size);
  w.endObject();
}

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
  list(w, items, [&](const ScanError& e) {
    w.beginObject();
    w.s("Path", e.Path);
    w.s("Err", e.Err);
    w.endObject();
  });
}

void write(JsonOut& w, const std::vector<FileInfo>& items) {
  list(w, items, [&](const FileInfo& f) {
    w.beginObject();
    w.s("Path", f.Path);
    w.i("Size", f.Size);
    w.i("Alloc", f.Alloc);
    w.i("Modified", f.Modified);
    w.b("IsFile", true);
    w.endObject();
  });
}

void write(JsonOut& w, const std::vector<CatStat>& items) {
  list(w, items, [&](const CatStat& c) {
    w.beginObject();
    w.s("Category", c.Category);
    w.i("Files", c.Files);
    w.i("Size", c.Size);
    w.i("Alloc", c.Alloc);
    w.i("Largest", c.Largest);
    w.endObject();
  });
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
  list(w, items, [&](const AgeBucket& a) { write(w, a); });
}

void write(JsonOut& w, const std::vector<OwnerStat>& items) {
  list(w, items, [&](const OwnerStat& o) {
    w.beginObject();
    w.s("Owner", o.Owner);
    w.s("SID", o.SID);
    w.i("Files", o.Files);
    w.i("Size", o.Size);
    w.i("Alloc", o.Alloc);
    w.endObject();
  });
}

void write(JsonOut& w, const std::vector<CatAge>& items) {
  list(w, items, [&](const CatAge& c) {
    w.beginObject();
    w.s("Category", c.Category);
    w.key("Age");
    w.beginArray();
    for (const AgeBucket& a : c.Age) write(w, a);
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
    list(w, s.Paths, [&](const std::string&) { w.boolean(s.PathsAreFiles); });
    w.endObject();
  });
}

void write(JsonOut& w, const DupResult& d, size_t maxGroups) {
  w.beginObject();
  w.key("Groups");
  const size_t n = std::min(d.Groups.size(), maxGroups);
  if (n == 0) {
    w.null();
  } else {
    w.beginArray();
    for (size_t k = 0; k < n; ++k) {
      w.beginObject();
      w.i("Size", d.Groups[k].Size);
      w.key("Files");
      strings(w, d.Groups[k].Files);
      w.b("IsFile", true);
      w.endObject();
    }
    w.endArray();
  }
  dupTotals(w, d);
  w.endObject();
}

}  // namespace fdsa::app
