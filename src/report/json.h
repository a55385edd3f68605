#pragma once
// The JSON report of one scan, and the records it shares with the page's answers.
#include <string>

#include "base/error.h"
#include "scan/dupes.h"
#include "scan/model.h"

namespace fdsa {

class JsonOut;

// The fields of each record that the JSON report and the page's answers both write, as members
// of the open object, each written here once. How names that are not UTF-8 come out is the
// style of the caller's JsonOut: the page's keep their bytes (pageJson), the report's do not.
void writeFields(JsonOut& w, const FileInfo& f);  // Path, Size, Alloc, Modified (0 when unknown)
void writeFields(JsonOut& w, const CatStat& c);
void writeFields(JsonOut& w, const AgeBucket& a);
void writeFields(JsonOut& w, const OwnerStat& o);
void writeFields(JsonOut& w, const ScanError& e);
void writeFields(JsonOut& w, const Count& c);
void writeFields(JsonOut& w, const DupGroup& g);
// The totals of a duplicate search ("Wasted", "Files", "Checked", "Skipped").
void dupTotals(JsonOut& w, const DupResult& d);

// Writes the report of `r` to `path`, creating or emptying the file. On failure the error's text
// is the system's short reason ("no such file or directory").
Status writeJSON(const std::string& path, const Result& r);
class OutFile;
// The same into a file already open; it is closed at the end.
Status writeJSONInto(OutFile& f, const Result& r);

}  // namespace fdsa
