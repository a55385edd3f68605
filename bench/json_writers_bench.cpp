// Which JSON writer the program uses: a document built as nlohmann ordered_json values and
// dumped, against the streaming JsonOut, on the page's large answers (rows of folders, compact)
// and on the saved report's layout (indented, HTML-safe). Both must give the same bytes.
// Times are CPU time of this process (the machine may be shared). Usage: json_writers_bench [ROWS]
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json_out.h"

namespace {

struct Row {
  int64_t id, size, alloc, files, dirs, newest;
  std::string name, path;
  bool hasKids;
};

std::vector<Row> rows(size_t n) {
  std::vector<Row> v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string name = "folder " + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9 <&>" : "");
    v.push_back({static_cast<int64_t>(i), static_cast<int64_t>(i * 4096 + 17), static_cast<int64_t>(i * 4096 + 4096),
                 static_cast<int64_t>(i % 1000), static_cast<int64_t>(i % 50), 1700000000 + static_cast<int64_t>(i),
                 name, "/home/someone/projects/" + name, i % 3 != 0});
  }
  return v;
}

std::string streaming(const std::vector<Row>& v, fdsa::JsonStyle style) {
  std::string out;
  fdsa::JsonOut w(out, style);
  w.beginArray();
  for (const Row& r : v) {
    w.beginObject();
    w.i("ID", r.id);
    w.s("Kind", "folder");
    w.s("Name", r.name);
    w.s("Path", r.path);
    w.i("Size", r.size);
    w.i("Alloc", r.alloc);
    w.i("Files", r.files);
    w.i("Dirs", r.dirs);
    w.i("Newest", r.newest);
    w.b("HasKids", r.hasKids);
    w.endObject();
  }
  w.endArray();
  return out;
}

// What the report writer did before: the escaping pass over the dumped text.
std::string htmlSafe(const std::string& json) {
  std::string out;
  out.reserve(json.size() + json.size() / 16);
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string dom(const std::vector<Row>& v, bool report) {
  using ojson = nlohmann::ordered_json;
  ojson a = ojson::array();
  for (const Row& r : v) {
    ojson o;
    o["ID"] = r.id;
    o["Kind"] = "folder";
    o["Name"] = r.name;
    o["Path"] = r.path;
    o["Size"] = r.size;
    o["Alloc"] = r.alloc;
    o["Files"] = r.files;
    o["Dirs"] = r.dirs;
    o["Newest"] = r.newest;
    o["HasKids"] = r.hasKids;
    a.push_back(std::move(o));
  }
  if (report) return htmlSafe(a.dump(2, ' ', false, ojson::error_handler_t::replace));
  return a.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

template <class F>
double cpuMs(F&& f, int reps) {
  const std::clock_t t0 = std::clock();
  for (int i = 0; i < reps; ++i) f();
  return 1000.0 * static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC / reps;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const auto v = rows(n);
  const int reps = 5;
  for (const bool report : {false, true}) {
    const fdsa::JsonStyle style{.indent = report, .htmlSafe = report};
    if (streaming(v, style) != dom(v, report)) {
      std::fprintf(stderr, "the two writers differ (%s)\n", report ? "report" : "page");
      return 1;
    }
    size_t bytes = 0;
    const double d = cpuMs([&] { bytes = dom(v, report).size(); }, reps);
    const double s = cpuMs([&] { bytes = streaming(v, style).size(); }, reps);
    std::printf("%-6s %zu rows, %zu bytes: DOM %.1f ms, streaming %.1f ms (%.1fx)\n", report ? "report" : "page", n,
                bytes, d, s, d / s);
  }
  return 0;
}
