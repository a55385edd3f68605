#include "app/save_file.h"

#include <random>

#include "platform/newfile.h"
#include "platform/files.h"

namespace fdsa::app {

std::string randomTag() {
  std::random_device rd;
  std::uniform_int_distribution<uint32_t> pick;
  const uint32_t v = pick(rd);
  std::string tag(8, '0');
  for (int i = 0; i < 8; ++i) tag[static_cast<size_t>(i)] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  return tag;
}

Status saveFile(const std::string& path, bool replace, FnRef<Status(OutFile&)> write) {
  const std::string_view name = platform::baseName(path);
  // Short, whatever the final name's length, so that the temporary name is never the one too long.
  const std::string temp = path.substr(0, path.size() - name.size()) + "." + randomTag() + std::string(tempMarker);
  auto context = [&] { return "cannot write " + path; };
  auto f = OutFile::createNew(temp);
  if (!f) return std::unexpected(Error::wrap(context(), f.error()));
  if (Status st = write(*f); !st) {
    (void)platform::removeFile(temp);
    return std::unexpected(Error::wrap(context(), st.error()));
  }
  if (Status st = platform::renameFile(temp, path, replace); !st) {
    (void)platform::removeFile(temp);
    return std::unexpected(Error::wrap(context(), st.error()));
  }
  return {};
}

}  // namespace fdsa::app
