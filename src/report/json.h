#pragma once
// The JSON report of one scan.
#include <string>

#include "base/error.h"
#include "scan/dupes.h"
#include "scan/model.h"

namespace fdsa {

class JsonOut;

// The totals of a duplicate search as members of the open object ("Wasted", "Files", "Checked",
// "Skipped"): the report's and the page's duplicate records share them.
void dupTotals(JsonOut& w, const DupResult& d);

// Writes the report of `r` to `path`, creating or emptying the file. On failure the error's text
// is the system's short reason ("no such file or directory").
Status writeJSON(const std::string& path, const Result& r);
class OutFile;
// The same into a file already open; it is closed at the end.
Status writeJSONInto(OutFile& f, const Result& r);

}  // namespace fdsa
