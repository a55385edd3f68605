#pragma once
// Writes a scan file as a stream: each entry is formatted into one reused buffer that goes to the
// output whenever it fills, so memory stays the same however large the scan. Names keep the disk's
// bytes (as the other tools write them), so a file read back gives the very same names.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scan/scanfile/entry.h"
#include "scan/scanfile/output.h"

namespace fdsa::scanfile {

class Writer {
 public:
  explicit Writer(Output& out);

  // In this order: begin once, then the root's enterFolder, its entries (files, and folders as
  // enterFolder ... leaveFolder), the root's leaveFolder, and finish.
  void begin(const Header& h);
  void enterFolder(const Entry& e);
  void file(const Entry& e);
  void leaveFolder();
  // Ends the document and the file; the first write error met, if any, is returned here.
  Status finish();

 private:
  void info(const Entry& e, bool folder);
  void text(std::string_view key, std::string_view value);
  template <class T>
  void number(std::string_view key, T value);
  void flushIfFull();

  Output& out_;
  Status err_;
  std::string buf_;
  std::vector<uint64_t> devs_;  // each open folder's device: entries write theirs only when it differs
  bool began_ = false;
};

}  // namespace fdsa::scanfile
