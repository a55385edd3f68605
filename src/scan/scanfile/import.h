#pragma once
// Opens a scan file as a finished scan: the same result a walk of that tree gives, built from the
// file's entries as they stream by.
#include <stop_token>
#include <string>

#include "scan/model.h"
#include "scan/scanfile/reader.h"

namespace fdsa::scanfile {

// Folders keep only their files' own sizes (a folder's own entry size, which some tools record,
// is not counted, as the walk does not count it); hard links count once, by device and inode;
// entries that are not regular files count as links; excluded entries are not counted.
// A file of a stopped scan opens as a stopped scan (Cancelled). `limits` bound what the file may hold.
Expected<Result> importScan(std::stop_token ctx, const std::string& path, Options opts, const Limits& limits = {});

}  // namespace fdsa::scanfile
