#pragma once
// Which of App's operations answer at once and which may wait on disk, the user or another
// program. They run on separate threads, so that however many slow calls hang, cancelling a scan
// and the views still answer.
#include <string_view>

namespace fdsa::host {

// True for the operations that only read what App holds in memory.
bool quickCall(std::string_view op);

}  // namespace fdsa::host
