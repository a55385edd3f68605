/*
 * Turns an exception caught from a scan task into the scan's error, telling a failed allocation, a
 * standard exception with its message, and anything else apart.
 */
#include "scan/failure.h"

#include <new>
#include <string>

namespace fdsa {

Error errorOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::bad_alloc&) {
    return Error("not enough memory");
  } catch (const std::exception& x) {
    return Error(std::string("unexpected failure: ") + x.what());
  } catch (...) {
    return Error("unexpected failure");
  }
}

}  // namespace fdsa
