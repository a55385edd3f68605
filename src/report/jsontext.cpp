#include "report/jsontext.h"

#include <cstdio>

#include "platform/process.h"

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

std::string rfc3339(std::chrono::system_clock::time_point t, int64_t offsetSeconds) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto frac = duration_cast<nanoseconds>(t - secs).count();  // 0 .. 999999999
  const sys_seconds local = secs + seconds(offsetSeconds);
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const int64_t sod = (local - day).count();

  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60),
                static_cast<int>(sod % 60));
  std::string out = buf;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    const size_t dot = out.size();
    out += buf;
    trimFraction(out, dot);
  }
  if (offsetSeconds == 0) {
    out += 'Z';
  } else {
    // Seconds of an offset (old local mean times) cannot be written; they are dropped.
    const int64_t mag = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+',
                  static_cast<int>(mag / 3600), static_cast<int>(mag / 60 % 60));
    out += buf;
  }
  return out;
}

std::string rfc3339Local(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  return rfc3339(t, platform::utcOffsetSeconds(secs));
}

}  // namespace fdsa
