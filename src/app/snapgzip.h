#pragma once
// gzip for saved scans, through zlib: whole-text compression for writing, and bounded reading, so
// that a damaged or hostile file fails with a clear text and never takes unbounded memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::app {

// `text` as one gzip member at the default compression level.
Expected<std::string> gzipText(std::string_view text);

// The decompressed contents of a gzip file (concatenated members are read in turn). More than
// `cap` decompressed bytes, a damaged or cut-off stream, or trailing bytes fail.
Expected<std::string> gunzipFile(const std::string& path, size_t cap);

// The first `size` decompressed bytes of a gzip file, or all of a shorter one, reading at most
// 64 times that much of the file. Whether the whole stream is sound is not checked.
Expected<std::string> gunzipHead(const std::string& path, size_t size);

}  // namespace fdsa::app
