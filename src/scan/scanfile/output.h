#pragma once
// A scan file being written: bytes packed as the name asks (plain, gzip or zstd) and written beside
// the final name, which they take only once the whole file is written, so a failed or cancelled
// export never leaves a half file under that name nor destroys the file that was there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scan/scanfile/codec.h"

namespace fdsa::scanfile {

class Output {
 public:
  static Expected<Output> create(const std::string& path);
  static Expected<Output> create(const std::string& path, Codec codec);

  Output(Output&&) noexcept;
  Output& operator=(Output&&) noexcept;
  // Without finish(), the partial file is removed.
  ~Output();

  Status write(std::string_view bytes);
  // Ends the packing, flushes, and moves the file to its name.
  Status finish();

  Codec codec() const;
  // Bytes handed to write() so far (before packing).
  uint64_t bytesIn() const;

 private:
  struct State;
  explicit Output(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace fdsa::scanfile
