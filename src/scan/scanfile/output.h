#pragma once
// A scan file being written: bytes packed as the name asks (plain, gzip or zstd) and written beside
// the final name, under a temporary name of its own made anew (never through a link, never shared
// with another export), which they take only once the whole file is written, so a failed or
// cancelled export never leaves a half file under that name nor destroys the file that was there.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scan/scanfile/codec.h"

namespace fdsa::scanfile {

// Whether a scan file may be written under `path`: a name asking for a packing that is not
// written (".xz", ".bz2" and the like) is refused rather than given plain JSON.
Status checkOutputName(std::string_view path);

class Output {
 public:
  // Without `replace`, finish() fails when a file of that name appeared meanwhile (platform::taken).
  static Expected<Output> create(const std::string& path, bool replace = true);
  // `fastest` packs at the quickest level, for files written often and read seldom (saved scans).
  static Expected<Output> create(const std::string& path, Codec codec, bool replace = true, bool fastest = false);
  // Plain JSON into a stream already open (the standard output): flushed by finish(), not closed.
  static Output toStream(std::FILE* f);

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
