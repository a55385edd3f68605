#include "scan/scanfile/sniff.h"

#include <array>
#include <string_view>

#include "scan/scanfile/input.h"

namespace fdsa::scanfile {

bool looksLikeScanFile(const std::string& path) {
  // Enough for the opening bracket and the major version behind any blanks a writer may put.
  constexpr uint64_t peek = 4096;
  Expected<Input> in = Input::open(path, peek);
  if (!in) return false;
  std::array<char, peek> buf;
  size_t have = 0;
  while (have < buf.size()) {
    Expected<size_t> n = in->read(std::span<char>(buf).subspan(have));
    if (!n || *n == 0) break;  // a short file, or the cap reached: what was read is judged
    have += *n;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = std::string_view(buf.data(), have).starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
  while (i < have && blank(buf[i])) ++i;
  if (i == have || buf[i] != '[') return false;
  ++i;
  while (i < have && blank(buf[i])) ++i;
  return i < have && buf[i] >= '0' && buf[i] <= '9';
}

}  // namespace fdsa::scanfile
