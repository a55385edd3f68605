// The search over an opened scan file on one thread: the processor time of each query per million
// names, beside what opening and the order of files cost (bench/, not a test).
//   find_bench scan.json [QUERY...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/current.h"
#include "app/file_order.h"
#include "app/find_scan.h"
#include "app/folder_index.h"
#include "app/name_query.h"
#include "scan/scanfile/import.h"

using namespace fdsa;

namespace {

// This is processor time since the process started, in milliseconds; only differences of two
// readings are used.
double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Only processor time is taken, and the median is the upper middle value of the sorted runs.
template <class F>
double medianCpu(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double c0 = cpuMs();
    f();
    t.push_back(cpuMs() - c0);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: find_bench scan.json [QUERY...]\n");
    return 2;
  }
  app::Current cur;
  Options o;  // as the app opens a scan file
  o.KeepFiles = true;
  o.Owners = true;
  o.TopN = 500;
  const double c0 = cpuMs();
  auto r = scanfile::importScan({}, argv[1], o);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().text.c_str());
    return 1;
  }
  const double importMs = cpuMs() - c0;
  cur.res = std::move(*r);
  const double c1 = cpuMs();
  cur.idx = *app::FolderIndex::build(cur.res.Root);
  const double indexMs = cpuMs() - c1;
  const double c2 = cpuMs();
  cur.order.set(app::FileOrder::build(cur.idx));
  const double orderMs = cpuMs() - c2;
  // Files plus folders, in millions, divides every per-million figure. For example, 2,000,000
  // files and 100,000 folders give 2.1.
  const double names = static_cast<double>(cur.res.Root->Files + cur.idx.size()) / 1e6;
  std::printf("%.2f million names: import %.0f ms, folder index %.0f ms, file order %.0f ms (CPU)\n", names,
              importMs, indexMs, orderMs);
  size_t runs = 0, withFiles = 0;
  // Every folder is checked for file records and for a non-empty run in the file order. The
  // printed pair shows how many folders with files have their names laid out side by side.
  for (int64_t id = 0; id < cur.idx.size(); ++id) {
    const auto recs = cur.idx.node(id)->FileRecs;
    withFiles += !recs.empty();
    runs += !cur.order.get()->run(static_cast<size_t>(id)).empty();
  }
  std::printf("%zu of %zu folders with files have their names side by side\n", runs, withFiles);
  std::vector<std::string> queries(argv + 2, argv + argc);
  // Without queries on the command line, a fixed set is used: a miss, words, a single letter,
  // patterns, and a name that is not ASCII.
  if (queries.empty()) queries = {"qzxj", "report", "e", "*.jpg", "a*b", "zz*q", "é"};
  for (const std::string& q : queries) {
    const app::NameQuery nq(q);
    size_t count = 0;
    const double ms = medianCpu(5, [&] {
      auto f = app::findIn(cur, nq, {}, 100, 1, {});
      // count is overwritten by each of the five runs, so it reports the last run's total.
      count = static_cast<size_t>(f->count);
    });
    std::printf("%-12s %8zu found %8.1f ms  %6.1f ms per million names\n", q.c_str(), count, ms, ms / names);
  }
  app::FindFilter before;
  // Only names found by the query are filtered by the time limit, so this times the filter on top
  // of a search for "x".
  before.before = 1500000000;
  const app::NameQuery x("x");
  const double xMs = medianCpu(5, [&] { (void)app::findIn(cur, x, before, 100, 1, {}); });
  std::printf("%-12s          %8.1f ms  %6.1f ms per million names\n", "x < 2017", xMs, xMs / names);
  app::FindFilter big;
  // 1 << 20 is the 1 MiB in the printed label.
  big.minSize = 1 << 20;
  const app::NameQuery nq("e");
  const double ms = medianCpu(5, [&] { (void)app::findIn(cur, nq, big, 100, 1, {}); });
  std::printf("%-12s          %8.1f ms  %6.1f ms per million names\n", "e >= 1 MiB", ms, ms / names);
  return 0;
}
