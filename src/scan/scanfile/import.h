#pragma once
// Opens a scan file as a finished scan: the same result a walk of that tree gives, built from the
// file's entries as they stream by.
#include <stop_token>
#include <string>

#include "scan/model.h"
#include "scan/scanfile/reader.h"

namespace fdsa::scanfile {

// `l` bounded further by what `memory` bytes can hold: a folder's node, a kept file's record.
inline constexpr uint64_t bytesPerFolder = 200, bytesPerEntry = 48;
Limits fitting(Limits l, uint64_t memory);

// Folders keep only their files' own sizes (a folder's own entry size, which some tools record,
// is not counted, as the walk does not count it); hard links count once, by device and inode;
// entries that are not regular files count as links, but for fifos, sockets and devices, which count
// as files as the walk counts them; excluded entries are not counted.
// A file of a stopped scan opens as a stopped scan (Cancelled). `limits`, and the memory the
// process may fill, bound what the file may hold.
Expected<Result> importScan(std::stop_token ctx, const std::string& path, Options opts, const Limits& limits = {});

}  // namespace fdsa::scanfile
