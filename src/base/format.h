#pragma once
// Numbers and strings as the console shows them.
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa {

// A byte count with a binary unit and one decimal: "1.5 KB"; below 1024 (and any negative
// value) the plain count: "1023 B". The unit is chosen before rounding, so 1048575 is
// "1024.0 KB". Units run up to E, which covers every int64_t.
std::string fmtSize(int64_t n);

// A decimal integer with a comma between groups of three digits: "-1,048,576".
std::string fmtInt(int64_t n);

// The text in double quotes with Go's %q escaping: \" \\ \n \t ..., \xNN for each byte that is
// not UTF-8 (by nextUTF8's rule) and for ASCII controls, \uNNNN / \UNNNNNNNN for non-printable code points.
// Printability outside ASCII follows a short list of controls, spaces, format characters
// and private-use ranges rather than the full Unicode tables.
std::string fmtQuote(std::string_view s);

}  // namespace fdsa
