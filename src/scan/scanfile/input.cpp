#include "scan/scanfile/input.h"

#include <zlib.h>
#ifdef FDSA_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/hash.h"
#include "scan/scanfile/codec.h"

namespace fdsa::scanfile {
namespace {
constexpr size_t inChunk = size_t{1} << 18;
#ifdef FDSA_HAVE_ZSTD
constexpr int zstdWindowLog = 27;
constexpr int zstdWindowMiB = 1 << (zstdWindowLog - 20);
#endif
}  // namespace

struct Input::State {
  platform::HashFile file;
  Codec codec = Codec::Plain;
  uint64_t cap = 0;
  uint64_t unpacked = 0;
  uint64_t fileRead = 0;

  std::vector<std::byte> in = std::vector<std::byte>(inChunk);
  size_t inPos = 0;  // next unused byte of `in`
  size_t inLen = 0;
  bool eof = false;

  z_stream z{};
  bool zInit = false;
  bool memberEnded = false;  // the last gzip member is complete and nothing followed it yet
  bool outputPending = false;  // the last call filled the caller's buffer: the unpacker may hold more
#ifdef FDSA_HAVE_ZSTD
  ZSTD_DStream* zs = nullptr;
  size_t zsHint = 0;  // ZSTD_decompressStream's last answer: 0 when a frame is complete
#endif

  ~State() {
    if (zInit) inflateEnd(&z);
#ifdef FDSA_HAVE_ZSTD
    ZSTD_freeDStream(zs);
#endif
  }

  // Makes more packed bytes available; false at the end of the file.
  Expected<bool> refill() {
    if (inPos < inLen) return true;
    if (eof) return false;
    auto got = file.read(std::span(in));
    if (!got) return std::unexpected(got.error());
    inPos = 0;
    inLen = *got;
    fileRead += *got;
    if (*got == 0) eof = true;
    return *got > 0;
  }

  // Reads the zeros that end a gzip file to the file's end; a byte other than zero is stray.
  Status skipZeros() {
    for (;;) {
      for (; inPos < inLen; ++inPos)
        if (in[inPos] != std::byte{0})
          return fail("stray bytes follow the gzip data at byte " + std::to_string(fileRead - (inLen - inPos)));
      auto more = refill();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
    }
  }

  Status count(size_t n) {
    unpacked += n;
    if (unpacked > cap)
      return fail("the file unpacks to more than " + std::to_string(cap >> 20) +
                  " MiB (a damaged or hostile file): not read further");
    return {};
  }

  Expected<size_t> readPlain(std::span<char> out) {
    auto more = refill();
    if (!more) return std::unexpected(more.error());
    if (!*more) return size_t{0};
    const size_t n = std::min(out.size(), inLen - inPos);
    std::memcpy(out.data(), in.data() + inPos, n);
    inPos += n;
    return n;
  }

  Expected<size_t> readGzip(std::span<char> out) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(std::min<size_t>(out.size(), 1u << 30));
    const uInt room = z.avail_out;
    while (z.avail_out == room) {
      if (!outputPending || memberEnded) {
        auto more = refill();
        if (!more) return std::unexpected(more.error());
        if (!*more) {
          if (!memberEnded) return fail("the gzip data is cut off (the file is incomplete)");
          return size_t{0};
        }
      }
      if (memberEnded) {
        // Zeros after the last member (a tape's or a device's padding) end the data, as gzip reads it.
        if (in[inPos] == std::byte{0}) {
          if (auto zeros = skipZeros(); !zeros) return std::unexpected(zeros.error());
          return size_t{0};
        }
        // Another member follows, as in concatenated gzip files; anything else is stray.
        if (static_cast<unsigned char>(in[inPos]) != 0x1f)
          return fail("stray bytes follow the gzip data at byte " + std::to_string(fileRead - (inLen - inPos)));
        if (inflateReset(&z) != Z_OK) return fail("cannot unpack the gzip data");
        memberEnded = false;
      }
      z.next_in = reinterpret_cast<Bytef*>(in.data() + inPos);
      z.avail_in = static_cast<uInt>(inLen - inPos);
      const int rc = inflate(&z, Z_NO_FLUSH);
      inPos = inLen - z.avail_in;
      outputPending = z.avail_out == 0;
      if (rc == Z_STREAM_END) {
        memberEnded = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return fail(std::string("damaged gzip data: ") + (z.msg ? z.msg : "inflate failed"));
      }
    }
    const size_t n = room - z.avail_out;
    if (auto ok = count(n); !ok) return std::unexpected(ok.error());
    return n;
  }

#ifdef FDSA_HAVE_ZSTD
  Expected<size_t> readZstd(std::span<char> out) {
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    while (ob.pos == 0) {
      if (!outputPending) {
        auto more = refill();
        if (!more) return std::unexpected(more.error());
        if (!*more) {
          if (zsHint != 0) return fail("the zstd data is cut off (the file is incomplete)");
          return size_t{0};
        }
      }
      ZSTD_inBuffer ib{in.data(), inLen, inPos};
      zsHint = ZSTD_decompressStream(zs, &ob, &ib);
      inPos = ib.pos;
      outputPending = ob.pos == ob.size;
      if (ZSTD_isError(zsHint)) {
        if (ZSTD_getErrorCode(zsHint) == ZSTD_error_frameParameter_windowTooLarge)
          return fail("the zstd data was packed with a window larger than " + std::to_string(zstdWindowMiB) +
                      " MiB (zstd --long): unpack it with zstd -d --long=31 first");
        return fail(std::string("damaged zstd data: ") + ZSTD_getErrorName(zsHint));
      }
    }
    if (auto ok = count(ob.pos); !ok) return std::unexpected(ok.error());
    return ob.pos;
  }
#endif
};

Input::Input(std::unique_ptr<State> s) : s_(std::move(s)) {}
Input::Input(Input&&) noexcept = default;
Input& Input::operator=(Input&&) noexcept = default;
Input::~Input() = default;

Expected<Input> Input::open(const std::string& path, uint64_t unpackCap) {
  auto file = platform::openForHash(path);
  if (!file) return std::unexpected(file.error());
  auto s = std::make_unique<State>();
  s->file = std::move(*file);
  s->cap = unpackCap;
  // The first bytes tell the packing; a short first read of a larger file is read on.
  while (s->inLen < 8 && !s->eof) {
    auto got = s->file.read(std::span(s->in).subspan(s->inLen, 8 - s->inLen));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) s->eof = true;
    s->inLen += *got;
    s->fileRead += *got;
  }
  if (s->inLen == 0) return fail("the file is empty");
  auto codec = codecOfContent(std::span<const std::byte>(s->in.data(), s->inLen));
  if (!codec) return std::unexpected(codec.error());
  s->codec = *codec;
  if (s->codec == Codec::Gzip) {
    if (inflateInit2(&s->z, gzipWindow) != Z_OK) return fail("cannot unpack the gzip data: out of memory");
    s->zInit = true;
  }
#ifdef FDSA_HAVE_ZSTD
  if (s->codec == Codec::Zstd) {
    s->zs = ZSTD_createDStream();
    if (!s->zs) return fail("cannot unpack the zstd data: out of memory");
    // A frame may ask for a window of at most 128 MiB, as the zstd tool allows without --long:
    // a larger one costs that much memory whatever the file holds.
    ZSTD_DCtx_setParameter(s->zs, ZSTD_d_windowLogMax, zstdWindowLog);
  }
#endif
  return Input(std::move(s));
}

Expected<size_t> Input::read(std::span<char> out) {
  if (out.empty()) return size_t{0};
  switch (s_->codec) {
    case Codec::Gzip: return s_->readGzip(out);
#ifdef FDSA_HAVE_ZSTD
    case Codec::Zstd: return s_->readZstd(out);
#else
    case Codec::Zstd: return fail("this build reads no zstd");
#endif
    case Codec::Plain: break;
  }
  return s_->readPlain(out);
}

Codec Input::codec() const { return s_->codec; }
uint64_t Input::fileBytesRead() const { return s_->fileRead; }

}  // namespace fdsa::scanfile
