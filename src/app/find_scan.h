#pragma once
// The search's pass over a result: every folder's name and every kept file, split into ranges of
// folders that several threads take in turn. Each thread keeps its own counts and largest
// matches; they are joined once at the end, so nothing is locked per name.
#include <cstdint>
#include <functional>
#include <vector>

#include "app/current.h"
#include "app/name_query.h"
#include "base/error.h"

namespace fdsa::app {

// What a match must be besides its name; the optional parts narrow when set.
struct FindFilter {
  bool byCategory = false;  // files of `category` only, and no folders
  uint8_t category = 0;
  int64_t minSize = 0;
  int64_t before = 0;  // last change before this time (Unix seconds); 0: any
};

// One match: a folder (file < 0) or a folder's file.
struct Hit {
  int64_t size;
  uint32_t folder;
  int32_t file;
};

struct Found {
  int64_t count = 0;      // every match
  int64_t size = 0;       // their total, each byte once: what lies in a found folder is not added again
  std::vector<Hit> rows;  // the largest, larger first; equal sizes in tree order, a folder before its files
};

// The matches of `name` and `filter` in `cur`, using `workers` threads in all (the caller's
// included). `superseded` is asked now and then, from any of them; when it answers true the pass
// ends with an error.
Expected<Found> findIn(const Current& cur, const NameQuery& name, const FindFilter& filter, size_t rows,
                       unsigned workers, const std::function<bool()>& superseded);

// How many threads a search of `cur` is worth on this machine.
unsigned findWorkers(const Current& cur);

}  // namespace fdsa::app
