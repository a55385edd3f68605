#pragma once
// Telling a scan file from any other file by its first bytes, for a file dropped on the window.
#include <string>

namespace fdsa::scanfile {

// True when `path` is a readable file whose (unpacked) text opens as a scan file does, behind any
// byte-order mark and blanks: an array whose first element is a number ("[1,2,{...").
bool looksLikeScanFile(const std::string& path);

}  // namespace fdsa::scanfile
