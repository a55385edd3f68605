#include "app/snapgzip.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

#include "platform/hash.h"
#include "scan/scanfile/codec.h"

namespace fdsa::app {

namespace {

constexpr size_t chunk = 64 * 1024;

Error zlibError(const char* what, const z_stream& z, int rc) {
  const char* msg = z.msg ? z.msg : zError(rc);
  return Error(std::string(what) + ": " + (msg ? msg : "zlib error"));
}

// Ends a zlib stream on every way out.
template <int (*End)(z_streamp)>
struct StreamGuard {
  z_stream& z;
  ~StreamGuard() { End(&z); }
};

}  // namespace

Expected<std::string> gzipText(std::string_view text) {
  z_stream z{};
  int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, scanfile::gzipWindow, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return std::unexpected(zlibError("cannot compress", z, rc));
  StreamGuard<deflateEnd> guard{z};
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(text.size())));
  // deflateBound covers the whole input in one call; texts here are far below 4 GiB, checked anyway.
  if (text.size() > std::numeric_limits<uInt>::max() || out.size() > std::numeric_limits<uInt>::max())
    return std::unexpected(Error("cannot compress: text too large"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  rc = deflate(&z, Z_FINISH);
  if (rc != Z_STREAM_END) return std::unexpected(zlibError("cannot compress", z, rc));
  out.resize(z.total_out);
  return out;
}

namespace {

// With `head`, the first `cap` bytes are the answer and the rest of the file is not read.
Expected<std::string> gunzip(const std::string& path, size_t cap, bool head) {
  auto file = platform::openForHash(path);
  if (!file) return std::unexpected(file.error());

  z_stream z{};
  int rc = inflateInit2(&z, scanfile::gzipWindow);
  if (rc != Z_OK) return std::unexpected(zlibError("cannot decompress", z, rc));
  StreamGuard<inflateEnd> guard{z};

  std::array<std::byte, chunk> in;
  std::string out;
  bool ended = false;  // the last member is complete and nothing followed it yet
  bool sawInput = false;
  size_t readIn = 0;
  for (;;) {
    if (head && (out.size() >= cap || readIn >= 64 * cap)) {
      if (out.size() > cap) out.resize(cap);
      return out;
    }
    auto got = file->read(in);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    sawInput = true;
    readIn += *got;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(*got);
    while (z.avail_in > 0 && !(head && out.size() >= cap)) {
      if (ended) {  // another member follows
        if (inflateReset(&z) != Z_OK) return std::unexpected(zlibError("cannot decompress", z, Z_STREAM_ERROR));
        ended = false;
      }
      // Output grows a chunk at a time and never past the cap (one byte beyond it tells "too large").
      if (out.size() > cap) return std::unexpected(Error("more than " + std::to_string(cap >> 20) + " MiB of text"));
      const size_t before = out.size();
      const size_t room = std::min(chunk, cap + 1 - before);
      out.resize(before + room);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
      z.avail_out = static_cast<uInt>(room);
      rc = inflate(&z, Z_NO_FLUSH);
      out.resize(before + room - z.avail_out);
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        return std::unexpected(zlibError("not a valid gzip file", z, rc));
      } else if (rc == Z_BUF_ERROR && z.avail_out != 0) {
        return std::unexpected(zlibError("not a valid gzip file", z, rc));
      }
    }
    if (!head && out.size() > cap)
      return std::unexpected(Error("more than " + std::to_string(cap >> 20) + " MiB of text"));
  }
  if (!sawInput) return std::unexpected(Error("empty file"));
  if (head) return out;
  if (!ended) return std::unexpected(Error("the file is cut short"));
  return out;
}

}  // namespace

Expected<std::string> gunzipFile(const std::string& path, size_t cap) { return gunzip(path, cap, false); }

Expected<std::string> gunzipHead(const std::string& path, size_t size) { return gunzip(path, size, true); }

}  // namespace fdsa::app
