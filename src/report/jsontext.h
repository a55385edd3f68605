#pragma once
// Text helpers of the report writers: durations.
#include <chrono>
#include <string>

namespace fdsa {

// A duration rounded to the millisecond: "0s", "850ms", "1.5s", "2m3.045s", "1h0m0s".
std::string durationText(std::chrono::nanoseconds d);

}  // namespace fdsa
