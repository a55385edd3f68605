#pragma once
// The page's views of kept files: one folder's files, every file largest first, and the search.
#include <cstdint>
#include <functional>
#include <string>

#include "app/current.h"
#include "base/error.h"

namespace fdsa::app {

// What the search looks for; the optional parts narrow it when set.
struct FindQuery {
  std::string Text;      // a part of the name, or a pattern with * and ?
  std::string Category;  // empty: any
  int64_t MinSize = 0;   // 0: any
  int64_t Before = 0;    // last change before this time (Unix seconds); 0: any
};

// The files of folder `id` from `offset` on, at most fileRows of them.
Expected<std::string> filesJSON(const Current& cur, int64_t id, int64_t offset);

inline constexpr size_t fileRows = 1000;

// Every counted file of the result largest first (equal sizes in tree order), from `offset` on, at
// most `rows` of them: a slice of cur.order once it is there, else merged from the folders' lists.
Expected<std::string> largestJSON(const Current& cur, int64_t offset, size_t rows = fileRows);

// Files and folders whose names match: their count, their size (each byte once: what lies in a
// found folder is not added again) and the largest fileRows, looked for by `workers` threads.
// `superseded` is asked now and then, from any of them; when it answers true the search ends
// with an error.
Expected<std::string> findJSON(const Current& cur, const FindQuery& q, const std::function<bool()>& superseded,
                               const snapshot* prev, unsigned workers = 1);

}  // namespace fdsa::app
