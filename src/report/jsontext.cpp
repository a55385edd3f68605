#include "report/jsontext.h"

#include <cstdio>

namespace fdsa {

namespace {

// Drops trailing zeros of a fraction such as ".500"; a fraction of zeros only goes entirely.
void trimFraction(std::string& s, size_t dot) {
  while (s.size() > dot + 1 && s.back() == '0') s.pop_back();
  if (s.size() == dot + 1) s.pop_back();
}

}  // namespace

std::string durationText(std::chrono::nanoseconds d) {
  const int64_t ns = d.count();
  // Unsigned, so that rounding the most negative duration cannot overflow.
  const uint64_t mag = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  const uint64_t ms = (mag + 500'000) / 1'000'000;  // halves away from zero
  if (ms == 0) return "0s";
  std::string out = ns < 0 ? "-" : "";
  if (ms < 1000) return out + std::to_string(ms) + "ms";
  const uint64_t h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, frac = ms % 1000;
  if (h != 0) out += std::to_string(h) + "h";
  if (h != 0 || m != 0) out += std::to_string(m) + "m";
  out += std::to_string(s);
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03u", static_cast<unsigned>(frac));
    const size_t dot = out.size();
    out += buf;
    trimFraction(out, dot);
  }
  out += 's';
  return out;
}

}  // namespace fdsa
