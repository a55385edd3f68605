#pragma once
// Saves a finished scan as a scan file. The result keeps folders, not files: each folder read is
// listed again while it is written, so the file holds every file, and memory stays that of one
// listing however large the scan.
#include <stop_token>
#include <string>

#include "scan/model.h"

namespace fdsa::scanfile {

Status exportScan(const Result& r, const std::string& path, std::stop_token stop = {});

}  // namespace fdsa::scanfile
