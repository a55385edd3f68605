#pragma once
// A scan's statistics: what the parts of the sink counted (files by extension, category, age and
// owner, cloud files, further names, links), the largest files, the owners of kept files and the
// duplicate candidates, gathered per thread and merged here, then written into the result.
#include <cstdint>
#include <mutex>
#include <vector>

#include "scan/dupes.h"
#include "scan/files.h"
#include "scan/model.h"
#include "scan/stats.h"
#include "scan/topfiles.h"

namespace fdsa {

// What one thread counts without locks.
struct TallyPart {
  Acc acc;
  StringMap<uint32_t> ownerCache;  // the file owners' numbers this part has met
  std::vector<dupCand> cands;
  std::vector<LinkedFile> linked;
  int64_t cloudFiles = 0, cloudSize = 0, hlFiles = 0, hlSize = 0, links = 0;
  int64_t excludedFolders = 0, excludedFiles = 0;  // left out by exclusion patterns
};

class Tally {
 public:
  Tally(int topN, int64_t now) : now_(now), top_(topN) {}

  int64_t now() const { return now_; }
  TopFiles& top() { return top_; }
  FileOwnerTable& fileOwners() { return fileOwners_; }
  // Adds a part's counts in; the part is left empty for reuse.
  void merge(TallyPart& p);
  std::vector<dupCand> takeCandidates() { return std::move(sum_.cands); }
  // The statistics, largest files, owners and lists, into the result.
  void fill(Result& r, const Options& o);

 private:
  int64_t now_;
  TopFiles top_;
  FileOwnerTable fileOwners_;  // when files are kept with their owners
  std::mutex mu_;
  TallyPart sum_;
};

}  // namespace fdsa
