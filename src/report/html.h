#pragma once
// The HTML report: one self-contained, printable page that summarises a scan for a person.
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "report/maker.h"
#include "scan/model.h"

namespace fdsa {

// Writes the report of `r` to `path`, creating or emptying the file. The page is rendered before
// the file is touched, so a template error leaves the file alone; after a file error the file
// may be incomplete.
Status writeHTML(const std::string& path, const Result& r);
class OutFile;
// The same into a file already open; it is closed at the end.
Status writeHTMLInto(OutFile& f, const Result& r);

// A moment in local time as the report's header shows it: "5 March 2024, 14:07".
std::string reportTime(std::chrono::system_clock::time_point t);

}  // namespace fdsa
