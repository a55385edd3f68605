#pragma once
// Saves a finished scan, with its kept files, as a scan file: written from the result alone (a
// scan of the disk or an opened scan file), as a stream, so memory stays that of the result.
#include <cstdio>
#include <stop_token>
#include <string>

#include "scan/model.h"
#include "scan/scanfile/entry.h"

namespace fdsa::scanfile {

// The metadata block of a scan file of `r`.
Header headerOf(const Result& r);

// Fails when the scan kept no files (Options::KeepFiles): the file would hold folders only. Without
// `replace`, a file that took the name meanwhile is kept and the export fails (platform::taken).
// Stopped, the export ends at once with a whole file: the folders not written yet are in it as
// not read ("cancelled"), as a stopped scan leaves them.
Status exportScan(const Result& r, const std::string& path, std::stop_token stop = {}, bool replace = true);
// The same as plain JSON into a stream already open (the standard output), left open.
Status exportScanTo(const Result& r, std::FILE* f, std::stop_token stop = {});

}  // namespace fdsa::scanfile
