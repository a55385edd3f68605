#pragma once
// Exports a browser downloads: written to private temporary files, each handed out once by its
// identifier and then the taker's to remove. Where the page runs in a browser, possibly on
// another computer over a forwarded port, a file saved beside the program would not reach its user.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fnref.h"
#include "report/outfile.h"

namespace fdsa::app {

// A written export waiting for its download.
struct DownloadFile {
  std::string path;  // the temporary file
  std::string name;  // the name the browser saves it under
  std::string type;  // its Content-Type
};

class Downloads {
 public:
  // Files not fetched: the oldest is removed when more wait.
  static constexpr size_t maxWaiting = 8;

  Downloads() = default;
  ~Downloads();  // removes the files not taken and the private folder
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Writes a file through `write` (which fills and closes it) and returns its identifier.
  Expected<std::string> add(std::string name, std::string type, FnRef<Status(OutFile&)> write);
  // The same for a writer that makes the file itself at the path it is given, which ends in `suffix`
  // (a scan file is packed as its name says).
  Expected<std::string> addFile(std::string name, std::string type, std::string_view suffix,
                                FnRef<Status(const std::string&)> write);
  // The file of `id`, once: the taker removes it.
  std::optional<DownloadFile> take(std::string_view id);

 private:
  Expected<std::string> folder();  // made on first use, readable by this user only

  std::mutex mu_;
  std::string folder_;
  std::vector<std::pair<std::string, DownloadFile>> waiting_;  // oldest first
};

}  // namespace fdsa::app
