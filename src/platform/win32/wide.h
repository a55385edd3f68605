#pragma once
// UTF-8 inside the program, UTF-16 at the Windows calls.
#include <string>
#include <string_view>

namespace fdsa::platform {

// `count` UTF-16 units as UTF-8; unpaired surrogates become U+FFFD.
std::string utf16At(const wchar_t* units, size_t count);
inline std::string fromWide(std::wstring_view w) { return utf16At(w.data(), w.size()); }
// Appends the UTF-8 form of `count` units to `out` (storage reused by the caller).
void appendUTF8(std::string& out, const wchar_t* units, size_t count);

// UTF-8 as UTF-16; bytes that do not form a character become U+FFFD.
std::wstring toWide(std::string_view s);

}  // namespace fdsa::platform
