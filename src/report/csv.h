#pragma once
// CSV tables of a scan result for spreadsheets, and the file names and dates that the CSV and
// HTML exports share.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scan/model.h"

namespace fdsa {

// The table kinds writeCSV knows, in the order the export menu lists them.
inline constexpr std::array<std::string_view, 7> csvKinds{"folders", "files",  "types",     "categories",
                                                          "age",     "owners", "duplicates"};

class OutFile;

// Whether the table `kind` of `r` can be written: an unknown kind, or "duplicates" of a scan
// that did not search for them, fails with its message.
Status checkCSV(const Result& r, std::string_view kind);

// Writes the table `kind` of `r` to `path`, creating or emptying the file once checkCSV passed
// (a failed check creates nothing). Other errors are the system's short reasons.
Status writeCSV(const std::string& path, const Result& r, std::string_view kind);
// The same into a file already open; it is closed at the end.
Status writeCSVInto(OutFile& f, const Result& r, std::string_view kind);

// The file name a save dialog proposes: "Ferncove Disk Space Analyzer - C Users Ann - report -
// 2024-03-05.html" for a scan of C:\Users\Ann, the kind "report" and the extension "html".
std::string defaultName(const Result& r, std::string_view kind, std::string_view extension);

// A field with an apostrophe in front when a spreadsheet would take it for a formula.
std::string csvSafe(std::string_view field);

// Unix seconds as local "2024-03-05 14:07"; empty for 0 or less.
std::string isoDate(int64_t unixSeconds);

}  // namespace fdsa
