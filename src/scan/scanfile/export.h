#pragma once
// Saves a finished scan, with its kept files, as a scan file: written from the result alone (a
// scan of the disk or an opened scan file), as a stream, so memory stays that of the result.
#include <stop_token>
#include <string>

#include "scan/model.h"

namespace fdsa::scanfile {

// Fails when the scan kept no files (Options::KeepFiles): the file would hold folders only.
Status exportScan(const Result& r, const std::string& path, std::stop_token stop = {});

}  // namespace fdsa::scanfile
