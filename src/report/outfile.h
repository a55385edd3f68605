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
  // A new file beside `path` under a temporary name of its own (platform::createTempBeside), which
  // goes into `temp`.
  static Expected<OutFile> createTempBeside(const std::string& path, std::string& temp);
  // A stream already open, such as the standard output: flushed by close(), never closed.
  static OutFile borrow(std::FILE* f);
  OutFile(OutFile&& o) noexcept : f_(o.f_), err_(o.err_), owned_(o.owned_) { o.f_ = nullptr; }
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
  bool owned_ = true;
};

// The whole text into a file.
Status writeFile(const std::string& path, std::string_view text);

}  // namespace fdsa
