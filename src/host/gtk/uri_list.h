#pragma once
// Paths out of a dropped text/uri-list (RFC 2483): the window's drop target hands the list here.
#include <string>
#include <string_view>
#include <vector>

namespace fdsa::host {

// The local paths named by the list's file URIs, in order. Comment lines ("#") and blank lines
// are skipped, and so are URIs that are not file URIs, that name another host than an empty one,
// "localhost" or `hostName`, or whose percent escapes are malformed or decode to a NUL byte.
std::vector<std::string> pathsFromUriList(std::string_view list, std::string_view hostName);

// One file URI to its local path; empty when it is not a local file URI (same rules as above).
std::string pathFromFileUri(std::string_view uri, std::string_view hostName);

}  // namespace fdsa::host
