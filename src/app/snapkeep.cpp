// How long saved scans are kept: the settings, and which scans a root folder drops.
#include <algorithm>
#include <charconv>
#include <numeric>
#include <unordered_set>

#include "app/snapshot.h"
#include "base/civil.h"

namespace fdsa::app {

namespace {

constexpr int64_t day = 86400;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<size_t> thinned(std::span<const int64_t> times, int64_t now, const Retention& keep) {
  std::vector<size_t> order(times.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Newest first: each week and month keeps its newest scan, which stays the newest as days pass.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
  std::unordered_set<int64_t> weeks, months;
  std::vector<size_t> drop;
  for (size_t i : order) {
    const int64_t t = times[i], age = now - t;
    const int64_t days = floorDiv(t, day);
    bool kept;
    if (age < keep.everyDays * day) {
      kept = true;
    } else if (age < keep.weeklyDays * day) {
      kept = weeks.insert(floorDiv(days + 3, 7)).second;  // weeks from Monday (1970-01-01 was a Thursday)
    } else if (keep.monthlyDays == 0 || age < keep.monthlyDays * day) {
      const CivilDate d = civilFromDays(days);
      kept = months.insert(d.year * 12 + d.month).second;
    } else {
      kept = false;
    }
    if (!kept) drop.push_back(i);
  }
  std::sort(drop.begin(), drop.end());
  return drop;
}

Expected<Retention> parseRetention(std::string_view text) {
  Retention keep;
  const std::pair<std::string_view, int64_t*> fields[] = {
      {"keep_every_days", &keep.everyDays},
      {"keep_weekly_days", &keep.weeklyDays},
      {"keep_monthly_days", &keep.monthlyDays},
  };
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    for (const auto& [known, to] : fields) {
      if (name != known) continue;
      int64_t v = 0;
      const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // A hundred thousand days is some 270 years: far past any saved scan.
      if (ec != std::errc{} || at != value.data() + value.size() || v < 0 || v > 100000)
        return fail(std::string(name) + ": not a whole number of days from 0 to 100000");
      *to = v;
    }
  }
  return keep;
}

}  // namespace fdsa::app
