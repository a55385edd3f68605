#pragma once
// The Content-Disposition header of a download: the file name made safe to save under, given both
// as plain ASCII for old browsers and as UTF-8 in the extended form that current ones prefer.
#include <string>
#include <string_view>

namespace fdsa::host {

// The name as a browser may save it: valid UTF-8, no folder parts, no characters that file systems
// or the header refuse, no leading dots or blanks, no trailing dots or blanks; "download" if
// nothing is left.
std::string safeFileName(std::string_view name);

// `attachment; filename="<ASCII>"; filename*=UTF-8''<percent-encoded>` for `name`, made safe first.
std::string attachmentHeader(std::string_view name);

}  // namespace fdsa::host
