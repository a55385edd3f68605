#pragma once
// Files the program writes for the user: made under a name of their own beside the final one, so
// that nothing is followed, replaced or left half-written on the way, then put in place.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::platform {

// Creates a file that does not exist yet, for writing bytes. A file, folder or link already of
// that name is an error (taken() says so): nothing is opened through a link or emptied.
Expected<std::FILE*> createNewFile(const std::string& path);

// Eight random lower-case hexadecimal digits.
std::string randomTag();

// The temporary name marker: "<folder>/.<tag>.tmp-fdsa"; stale ones are recognised by it.
inline constexpr std::string_view tempMarker = ".tmp-fdsa";

// A file made by createNewFile beside `path`, under a temporary name of its own
// ("<folder>/.<tag>.tmp-fdsa"), to be renamed to `path` once written. A taken name is passed over
// for another, so that writers of one name at once never share a file.
struct TempFile {
  std::FILE* file = nullptr;
  std::string path;
};
Expected<TempFile> createTempBeside(const std::string& path);

// Gives the file `from` the name `to`. With `replace` a file already named `to` is replaced (a
// link itself, never what it points to); without it that fails and taken() says so.
Status renameFile(const std::string& from, const std::string& to, bool replace);

// Removes one file (never a folder); nothing there is no error. Errors are left to the caller
// that cares.
Status removeFile(const std::string& path);

// Whether the error of createNewFile or renameFile says that the name is taken.
bool taken(const Error& e);

}  // namespace fdsa::platform
