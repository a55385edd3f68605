#pragma once
// Sums of sizes that stop at the largest 64-bit value instead of wrapping: a damaged record or a
// few huge sparse files must not turn a total negative (and signed overflow is undefined).
#include <atomic>
#include <cstdint>
#include <limits>

namespace fdsa {

inline constexpr int64_t satMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t satMin = std::numeric_limits<int64_t>::min();

constexpr int64_t satAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? satMin : satMax;
  return r;
}

constexpr int64_t satMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? satMin : satMax;
  return r;
}

// `a` += `b`, saturating.
inline void satInc(int64_t& a, int64_t b) { a = satAdd(a, b); }

// The same on a counter shared between tasks; lock-free, no allocation.
inline void satInc(std::atomic<int64_t>& a, int64_t b, std::memory_order order = std::memory_order_relaxed) {
  int64_t cur = a.load(std::memory_order_relaxed);
  while (!a.compare_exchange_weak(cur, satAdd(cur, b), order, std::memory_order_relaxed)) {
  }
}

}  // namespace fdsa
