#include "platform/newfile.h"

#include <random>

#include "platform/files.h"

namespace fdsa::platform {

std::string randomTag() {
  std::random_device rd;
  std::uniform_int_distribution<uint32_t> pick;
  const uint32_t v = pick(rd);
  std::string tag(8, '0');
  for (int i = 0; i < 8; ++i) tag[static_cast<size_t>(i)] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  return tag;
}

Expected<TempFile> createTempBeside(const std::string& path) {
  // Short, whatever the final name's length, so that the temporary name is never the one too long.
  const std::string folder = path.substr(0, path.size() - baseName(path).size());
  for (int attempt = 0;; ++attempt) {
    TempFile t;
    t.path = folder + "." + randomTag() + std::string(tempMarker);
    auto f = createNewFile(t.path);
    if (f) {
      t.file = *f;
      return t;
    }
    if (!taken(f.error()) || attempt == 15) return std::unexpected(f.error());
  }
}

}  // namespace fdsa::platform
