#pragma once
// A scan file opened for reading: its packing recognised by content and undone piece by piece, so
// that memory does not grow with the file. What a packed file unpacks to is capped, so that a small
// hostile file cannot make the reader run on for ever.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"
#include "scan/scanfile/codec.h"

namespace fdsa::scanfile {

// What a packed scan file may unpack to by default: a scan of tens of millions of entries is far
// below this.
inline constexpr uint64_t defaultUnpackCap = uint64_t{64} << 30;

class Input {
 public:
  // Fails for a folder, a fifo or device, an unreadable file and an empty one.
  static Expected<Input> open(const std::string& path, uint64_t unpackCap = defaultUnpackCap);

  Input(Input&&) noexcept;
  Input& operator=(Input&&) noexcept;
  ~Input();

  // Fills `out` with the next unpacked bytes; 0 only at the end of a complete file. A stream that
  // is cut off, damaged, followed by stray bytes or unpacks past the cap fails.
  Expected<size_t> read(std::span<char> out);

  Codec codec() const;
  // Bytes of the file read so far (packed), for progress.
  uint64_t fileBytesRead() const;

 private:
  struct State;
  explicit Input(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace fdsa::scanfile
