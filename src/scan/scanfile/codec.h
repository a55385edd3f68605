#pragma once
// How a scan file's bytes are packed: chosen by name when written, recognised by content when read.
#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"

namespace fdsa::scanfile {

enum class Codec { Plain, Gzip, Zstd };

// zlib's window bits for gzip data: the largest window, with the gzip wrapper.
inline constexpr int gzipWindow = 15 + 16;

// ".gz" gives gzip, ".zst" zstd, anything else plain JSON.
Codec codecForName(std::string_view path);

// The ending of `path` that asks for a packing other tools read and that is not written here
// (".xz", ".bz2" and the like), as `path` spells it; empty when there is none.
std::string_view unwrittenPacking(std::string_view path);

// The packing that `head` (the file's first bytes, at least 6 where the file has them) starts with;
// packings that are not read (xz, bzip2) fail with a text that names them.
Expected<Codec> codecOfContent(std::span<const std::byte> head);

// False where the build has no zstd library (the Windows build).
bool zstdAvailable();

std::string_view codecName(Codec c);

}  // namespace fdsa::scanfile
