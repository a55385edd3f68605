#pragma once
// Reads a scan file as a stream of events (enterFolder, file, leaveFolder) without holding the
// document: Boost.JSON's push parser is fed one unpacked piece at a time. Folders nest through the
// parser's own bounded depth and a counter here, never through recursion of ours.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "scan/scanfile/entry.h"
#include "scan/scanfile/input.h"

namespace fdsa::scanfile {

// Deeper folders than any path a walk can reach (a path of 4,096 bytes holds at most 2,048).
inline constexpr int maxFolderDepth = 4096;
inline constexpr size_t maxNameBytes = 32768;

// Reads `in` to its end. Every fault names the byte of unpacked text where it was found. A stop
// request ends the reading with the error "cancelled".
Status read(Input& in, Consumer& c, std::stop_token stop = {});

// The same for a file by path (a folder, fifo or unreadable file fails with its reason).
Status readFile(const std::string& path, Consumer& c, std::stop_token stop = {},
                uint64_t unpackCap = defaultUnpackCap);

}  // namespace fdsa::scanfile
