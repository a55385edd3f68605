#include "host/gtk/uri_list.h"

#include <cctype>

namespace fdsa::host {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Percent-decoding; false on a malformed escape or an escaped NUL, which no path can hold.
bool percentDecode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = hexValue(in[i + 1]);
    int lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    int byte = hi * 16 + lo;
    if (byte == 0) return false;
    out += static_cast<char>(byte);
    i += 2;
  }
  return true;
}

// Lines end in CR LF; some sources also end the list with a NUL.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string pathFromFileUri(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size() || !equalsNoCase(uri.substr(0, scheme.size()), scheme)) return {};
  std::string_view rest = uri.substr(scheme.size());
  // A query or fragment is not part of the path; a '?' or '#' in a name arrives escaped.
  if (size_t cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsNoCase(host, "localhost") &&
        (hostName.empty() || !equalsNoCase(host, hostName)))
      return {};
    rest = rest.substr(slash);
  }
  // "file:/path" (no authority) is what some programs send.
  if (!rest.starts_with('/')) return {};
  std::string path;
  if (!percentDecode(rest, path)) return {};
  return path;
}

std::vector<std::string> pathsFromUriList(std::string_view list, std::string_view hostName) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    size_t end = list.find('\n');
    std::string_view line = trim(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (std::string path = pathFromFileUri(line, hostName); !path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace fdsa::host
