#pragma once
// The scan engine's one entry: a root folder in, a finished result out.
#include <stop_token>
#include <string_view>

#include "scan/model.h"
#include "scan/progress.h"

namespace fdsa {

// A cancelled scan is not an error: its result has Cancelled set and covers what was read.
Expected<Result> Scan(std::stop_token ctx, std::string_view root, Options opts);

}  // namespace fdsa
