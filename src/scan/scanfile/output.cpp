/*
 * Writes a scan file in three steps: create() makes a temporary file beside the final path and
 * sets up a deflate or zstd stream, write() packs each piece through the shared buffer into that
 * file, and finish() ends the stream, flushes, closes and renames the temporary file onto the
 * path. Until finish() succeeds, `done` stays false and State's destructor removes the temporary
 * file. toStream() skips the temporary file and the rename: it writes plain bytes to a borrowed
 * stream. Calls go create or toStream, then write any number of times, then finish once.
 */
#include "scan/scanfile/output.h"

#include <zlib.h>
#ifdef FDSA_HAVE_ZSTD
#include <zstd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/newfile.h"
#include "scan/scanfile/codec.h"

namespace fdsa::scanfile {
namespace {
// Each deflate or zstd step writes its packed output into a buffer of this size (256 KiB), which
// put() then writes to the file.
constexpr size_t outChunk = size_t{1} << 18;
// Fast levels: an export is bound by packing, and these still shrink scan JSON about tenfold.
constexpr int gzipLevel = 3;
constexpr int zstdLevel = 3;
}  // namespace

Status checkOutputName(std::string_view path) {
  // An empty answer means the name asks for a packing that is written, or for none.
  const std::string_view ext = unwrittenPacking(path);
  if (!ext.empty()) return fail("cannot pack a scan file as " + std::string(ext) + ": name it .json, .json.gz or .json.zst");
  return {};
}

struct Output::State {
  std::string path;
  std::string temp;
  std::FILE* f = nullptr;
  bool owned = true;  // false for a stream borrowed, which is flushed and left open
  bool replace = true;
  Codec codec = Codec::Plain;
  // Counts unpacked bytes, added before packing, so a write that fails is still counted.
  uint64_t in = 0;
  std::vector<char> buf = std::vector<char>(outChunk);
  z_stream z{};
  bool zInit = false;
#ifdef FDSA_HAVE_ZSTD
  ZSTD_CStream* zs = nullptr;
#endif
  // Set only after the rename succeeds; while false, the destructor deletes `temp`.
  bool done = false;

  ~State() {
    if (zInit) deflateEnd(&z);
#ifdef FDSA_HAVE_ZSTD
    ZSTD_freeCStream(zs);
#endif
    if (f && owned) std::fclose(f);
    // For a borrowed stream `temp` is empty, so nothing is removed.
    if (!done && !temp.empty()) (void)platform::removeFile(temp);
  }

  Status put(const char* p, size_t n) {
    // A short fwrite is reported with errno, wrapped with the final path rather than the temporary
    // one.
    if (n > 0 && std::fwrite(p, 1, n, f) != n) return std::unexpected(Error::wrap(path, platform::ioError(errno)));
    return {};
  }

  Status deflateSome(std::string_view bytes, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return fail("gzip packing failed");
      if (auto ok = put(buf.data(), buf.size() - z.avail_out); !ok) return ok;
      // Without Z_FINISH the loop stops once all input is taken and the buffer was not filled,
      // since a full buffer may leave output inside zlib. With Z_FINISH it runs until
      // Z_STREAM_END.
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return {};
    }
  }

#ifdef FDSA_HAVE_ZSTD
  Status zstdSome(std::string_view bytes, ZSTD_EndDirective mode) {
    ZSTD_inBuffer ib{bytes.data(), bytes.size(), 0};
    for (;;) {
      ZSTD_outBuffer ob{buf.data(), buf.size(), 0};
      const size_t left = ZSTD_compressStream2(zs, &ob, &ib, mode);
      if (ZSTD_isError(left)) return fail(std::string("zstd packing failed: ") + ZSTD_getErrorName(left));
      if (auto ok = put(buf.data(), ob.pos); !ok) return ok;
      // `left` is what zstd still holds to flush: ending waits for 0, continuing waits only for
      // all input taken.
      if (mode == ZSTD_e_end ? left == 0 : ib.pos == ib.size) return {};
    }
  }
#endif
};

Output::Output(std::unique_ptr<State> s) : s_(std::move(s)) {}
Output::Output(Output&&) noexcept = default;
Output& Output::operator=(Output&&) noexcept = default;
Output::~Output() = default;

Expected<Output> Output::create(const std::string& path, bool replace) {
  if (Status st = checkOutputName(path); !st) return std::unexpected(st.error());
  return create(path, codecForName(path), replace);
}

Expected<Output> Output::create(const std::string& path, Codec codec, bool replace, bool fastest) {
  if (codec == Codec::Zstd && !zstdAvailable())
    return fail("this build writes no zstd: name the file .json or .json.gz");
  auto s = std::make_unique<State>();
  s->path = path;
  s->codec = codec;
  s->replace = replace;
  // The temporary file comes first, so if a packer fails to start below, State's destructor closes
  // and removes it.
  auto t = platform::createTempBeside(path);
  if (!t) return std::unexpected(Error::wrap(path, t.error()));
  s->f = t->file;
  s->temp = std::move(t->path);
  if (codec == Codec::Gzip) {
    if (deflateInit2(&s->z, fastest ? Z_BEST_SPEED : gzipLevel, Z_DEFLATED, gzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return fail("gzip packing failed: out of memory");
    s->zInit = true;
  }
#ifdef FDSA_HAVE_ZSTD
  if (codec == Codec::Zstd) {
    s->zs = ZSTD_createCStream();
    if (!s->zs) return fail("zstd packing failed: out of memory");
    ZSTD_CCtx_setParameter(s->zs, ZSTD_c_compressionLevel, fastest ? 1 : zstdLevel);
    // Packing beside the writing, on a thread of zstd's, where the library has them (else it packs
    // in this thread, as before).
    if (fastest) (void)ZSTD_CCtx_setParameter(s->zs, ZSTD_c_nbWorkers, 1);
  }
#endif
  return Output(std::move(s));
}

Output Output::toStream(std::FILE* f) {
  auto s = std::make_unique<State>();
  s->path = "standard output";
  s->f = f;
  // The codec stays Plain and `temp` stays empty, so finish() only flushes.
  s->owned = false;
  return Output(std::move(s));
}

Status Output::write(std::string_view bytes) {
  s_->in += bytes.size();
  switch (s_->codec) {
    case Codec::Gzip: {
      // zlib counts in 32 bits: large pieces go through in parts.
      constexpr size_t part = size_t{1} << 30;
      // A 2.5 GiB piece goes through as 1 GiB, 1 GiB and 0.5 GiB, each under zlib's 32-bit input
      // count.
      for (size_t at = 0; at < bytes.size(); at += part)
        if (auto ok = s_->deflateSome(bytes.substr(at, part), Z_NO_FLUSH); !ok) return ok;
      return {};
    }
#ifdef FDSA_HAVE_ZSTD
    case Codec::Zstd: return s_->zstdSome(bytes, ZSTD_e_continue);
#else
    case Codec::Zstd: return fail("this build writes no zstd");
#endif
    case Codec::Plain: break;
  }
  return s_->put(bytes.data(), bytes.size());
}

Status Output::finish() {
  // Plain output has nothing to end, so this stays a success.
  Status ok;
  if (s_->codec == Codec::Gzip) ok = s_->deflateSome({}, Z_FINISH);
#ifdef FDSA_HAVE_ZSTD
  if (s_->codec == Codec::Zstd) ok = s_->zstdSome({}, ZSTD_e_end);
#endif
  if (!ok) return ok;
  // Clearing `f` keeps the destructor from closing the stream a second time, whichever way this
  // returns.
  std::FILE* f = std::exchange(s_->f, nullptr);
  if (std::fflush(f) != 0 || std::ferror(f)) {
    const int e = errno;
    if (s_->owned) std::fclose(f);
    return std::unexpected(Error::wrap(s_->path, platform::ioError(e)));
  }
  // A borrowed stream is flushed and left open; there is no rename.
  if (!s_->owned) return {};
  if (std::fclose(f) != 0) return std::unexpected(Error::wrap(s_->path, platform::ioError(errno)));
  // A rename replaces a link of the final name itself, never what it points to.
  if (Status st = platform::renameFile(s_->temp, s_->path, s_->replace); !st)
    return std::unexpected(Error::wrap(s_->path, st.error()));
  s_->done = true;
  return {};
}

Codec Output::codec() const { return s_->codec; }
uint64_t Output::bytesIn() const { return s_->in; }

}  // namespace fdsa::scanfile
