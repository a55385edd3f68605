#pragma once
// Files the program writes for the user: made under a name of their own beside the final one, so
// that nothing is followed, replaced or left half-written on the way, then put in place.
#include <cstdio>
#include <string>

#include "base/error.h"

namespace fdsa::platform {

// Creates a file that does not exist yet, for writing bytes. A file, folder or link already of
// that name is an error (taken() says so): nothing is opened through a link or emptied.
Expected<std::FILE*> createNewFile(const std::string& path);

// Gives the file `from` the name `to`. With `replace` a file already named `to` is replaced (a
// link itself, never what it points to); without it that fails and taken() says so.
Status renameFile(const std::string& from, const std::string& to, bool replace);

// Removes one file (never a folder); nothing there is no error. Errors are left to the caller
// that cares.
Status removeFile(const std::string& path);

// Whether the error of createNewFile or renameFile says that the name is taken.
bool taken(const Error& e);

}  // namespace fdsa::platform
