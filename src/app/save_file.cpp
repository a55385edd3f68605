/*
 * Writes a file under a temporary name beside its target and then renames it into place. A failed
 * write or rename removes the temporary file, and every error is wrapped as "cannot write <path>".
 */
#include "app/save_file.h"

#include "platform/newfile.h"
#include "platform/files.h"

namespace fdsa::app {

Status saveFile(const std::string& path, bool replace, FnRef<Status(OutFile&)> write) {
  auto context = [&] { return "cannot write " + path; };
  std::string temp;
  auto f = OutFile::createTempBeside(path, temp);
  if (!f) return std::unexpected(Error::wrap(context(), f.error()));
  if (Status st = write(*f); !st) {
    (void)platform::removeFile(temp);
    return std::unexpected(Error::wrap(context(), st.error()));
  }
  // The rename comes only after the write succeeds, so the final name never holds a partial file.
  if (Status st = platform::renameFile(temp, path, replace); !st) {
    (void)platform::removeFile(temp);
    return std::unexpected(Error::wrap(context(), st.error()));
  }
  return {};
}

}  // namespace fdsa::app
