#include "report/json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "report/jsontext.h"
#include "report/outfile.h"

namespace fdsa {

namespace {

using ojson = nlohmann::ordered_json;

ojson str(std::string_view s) { return validUTF8(s); }

// Lists with no entries are written as null.
template <class T, class F>
ojson list(const T& items, F&& one) {
  if (items.empty()) return nullptr;
  ojson a = ojson::array();
  for (const auto& it : items) a.push_back(one(it));
  return a;
}

ojson dupes(const DupResult& d) {
  ojson groups = ojson::array();  // [] rather than null when there are none
  for (const DupGroup& g : d.Groups) {
    ojson files = ojson::array();
    for (const std::string& f : g.Files) files.push_back(str(f));
    ojson o;
    o["Size"] = g.Size;
    o["Files"] = std::move(files);
    groups.push_back(std::move(o));
  }
  ojson o;
  o["Groups"] = std::move(groups);
  o["Wasted"] = d.Wasted;
  o["Files"] = d.Files;
  o["Checked"] = d.Checked;
  o["Skipped"] = d.Skipped;
  return o;
}

ojson count(const Count& c) {
  ojson o;
  o["Files"] = c.Files;
  o["Size"] = c.Size;
  return o;
}

ojson document(const Result& r) {
  static const Node empty;
  const Node& root = r.Root ? *r.Root : empty;

  ojson doc;
  doc["Tool"] = "Ferncove Disk Space Analyzer";
  doc["Version"] = FDSA_VERSION;
  doc["RootPath"] = str(r.RootPath);
  doc["Scanned"] = rfc3339Local(r.Started);
  doc["Size"] = root.Size;
  doc["Alloc"] = root.Alloc;
  doc["Files"] = root.Files;
  doc["Folders"] = root.Dirs;
  doc["Elapsed"] = durationText(r.Elapsed);
  doc["FileSystem"] = str(r.FileSystem);
  doc["FastScan"] = r.FastScan;
  doc["TopFolders"] = list(root.Children, [](const Node* c) {
    ojson o;
    o["Name"] = str(c->Name);
    o["Size"] = c->Size;
    o["Alloc"] = c->Alloc;
    o["Files"] = c->Files;
    return o;
  });
  doc["Top"] = list(r.Top, [](const FileInfo& f) {
    ojson o;
    o["Path"] = str(f.Path);
    o["Size"] = f.Size;
    o["Alloc"] = f.Alloc;
    o["Modified"] = f.Modified;
    return o;
  });
  doc["Categories"] = list(r.Categories, [](const CatStat& c) {
    ojson o;
    o["Category"] = str(c.Category);
    o["Files"] = c.Files;
    o["Size"] = c.Size;
    o["Alloc"] = c.Alloc;
    o["Largest"] = c.Largest;
    return o;
  });
  doc["Age"] = list(r.Age, [](const AgeBucket& a) {
    ojson o;
    o["Label"] = str(a.Label);
    o["Files"] = a.Files;
    o["Size"] = a.Size;
    o["Alloc"] = a.Alloc;
    return o;
  });
  if (!r.Owners.empty()) {
    doc["Owners"] = list(r.Owners, [](const OwnerStat& s) {
      ojson o;
      o["Owner"] = str(s.Owner);
      o["SID"] = str(s.SID);
      o["Files"] = s.Files;
      o["Size"] = s.Size;
      o["Alloc"] = s.Alloc;
      return o;
    });
  }
  if (r.Dupes) doc["Dupes"] = dupes(*r.Dupes);
  doc["CloudOnly"] = count(r.CloudOnly);
  doc["HardLinks"] = count(r.HardLinks);
  doc["ErrorCount"] = r.ErrorCount;
  doc["Errors"] = list(r.Errors, [](const ScanError& e) {
    ojson o;
    o["Path"] = str(e.Path);
    o["Err"] = str(e.Err);
    return o;
  });
  // Only a stopped scan carries the key, so readers of complete reports see no change.
  if (r.Cancelled) doc["Cancelled"] = true;
  return doc;
}

}  // namespace

Status writeJSON(const std::string& path, const Result& r) {
  // Strings are clean UTF-8 already; "replace" only guards against a slip.
  const std::string text =
      escapeJSONText(document(r).dump(2, ' ', false, ojson::error_handler_t::replace));

  return writeFile(path, text);
}

}  // namespace fdsa
