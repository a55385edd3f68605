#pragma once
// The JSON of the records the page receives, keys in their specified order. An absent or empty
// list goes out as null. The records the JSON report writes too take their fields from it
// (report/json.h); the page's names keep their bytes (pageJson).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_out.h"
#include "app/snapshot.h"
#include "report/cleanup.h"
#include "scan/model.h"
#include "scan/progress.h"

namespace fdsa::app {

// One row of the folder tree: a folder, the files of a folder, or the folders after the 1000th.
struct NodeView {
  int64_t ID = -1;
  std::string_view Kind;
  std::string_view Name;
  std::string_view Path;
  int64_t Size = 0;
  int64_t Alloc = 0;
  int64_t Files = 0;
  int64_t Dirs = 0;
  int64_t Newest = 0;
  std::string Skipped;  // a folder's state in words, a file's kind
  bool HasKids = false;
  bool HasPrev = false;
  int64_t PrevSize = 0;
  int64_t PrevAlloc = 0;
  int64_t Offset = 0;  // the more row: the subfolder its page of rows starts at
};

// The folder row of node `n` with identifier `id` at `path`, compared with `prev` when given
// (views.cpp).
NodeView folderView(const Node& n, int64_t id, std::string_view path, std::string_view rootPath,
                    const snapshot* prev);

void write(JsonOut& w, const NodeView& v);
// The fields of a row without its braces, for rows that carry more.
void writeFields(JsonOut& w, const NodeView& v);
void write(JsonOut& w, const Progress& p);  // the progressEvent record
void write(JsonOut& w, const Count& c);
void write(JsonOut& w, const SnapInfo& s);

void write(JsonOut& w, const std::vector<ScanError>& list);
void write(JsonOut& w, const std::vector<FileInfo>& list);
void write(JsonOut& w, const std::vector<CatStat>& list);
void write(JsonOut& w, const std::vector<ExtStat>& list);
void write(JsonOut& w, const std::vector<AgeBucket>& list);
void write(JsonOut& w, const std::vector<OwnerStat>& list);
void write(JsonOut& w, const std::vector<CatAge>& list);
void write(JsonOut& w, const std::vector<Suggestion>& list);
// The duplicate search with its first `maxGroups` groups; the totals cover all of them.
void write(JsonOut& w, const DupResult& d, size_t maxGroups);

// One record or list as JSON text.
template <class T>
std::string toJSON(const T& v) {
  std::string out;
  JsonOut w(out, pageJson);
  write(w, v);
  return out;
}

}  // namespace fdsa::app
