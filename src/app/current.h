#pragma once
// The current result as App holds it: the result and its folder identifiers, immutable once
// published, shared by every query and export that started on it.
#include <cstdint>
#include <memory>
#include <string>

#include "app/file_order.h"
#include "app/folder_index.h"
#include "app/snapshot.h"
#include "scan/model.h"

namespace fdsa::app {

struct Current {
  Result res;
  FolderIndex idx;
  std::string scanFile;  // the scan file it was opened from; empty for a scan of the disk
  uint64_t gen = 0;      // its number: 1 for the first result, one more for each that replaced one
  // Every counted file largest first: set by a task of its own once the result is shown (the
  // largest files are found the slow way until then).
  mutable LateOrder order;
};

using CurrentPtr = std::shared_ptr<const Current>;
using SnapPtr = std::shared_ptr<const snapshot>;  // the saved scan compared with

}  // namespace fdsa::app
