#pragma once
// Report files: created or emptied, written through a buffer, flushed and closed, first error kept.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa {

class OutFile {
 public:
  static Expected<OutFile> create(const std::string& path);
  // A file that does not exist yet (platform::createNewFile): nothing replaced or followed.
  static Expected<OutFile> createNew(const std::string& path);
  OutFile(OutFile&& o) noexcept : f_(o.f_), err_(o.err_) { o.f_ = nullptr; }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  void write(std::string_view s);
  // Flushes and closes; the first error of any write, the flush or the close.
  Status close();

 private:
  explicit OutFile(std::FILE* f) : f_(f) {}
  std::FILE* f_;
  int err_ = 0;
};

// The whole text into a file.
Status writeFile(const std::string& path, std::string_view text);

}  // namespace fdsa
