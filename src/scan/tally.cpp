/*
 * Collects per-task parts into one sum under a lock, then turns that sum into a sorted result.
 * merge moves each part's accumulator, candidate list and linked files into the sum, adds its
 * counters and zeroes them. fill then builds extension rows, per-category totals and
 * category-by-age tables keyed by category code, followed by owners, kept file owners and the
 * linked, cloud-only, hard-link and excluded totals.
 */
#include "scan/tally.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/saturate.h"
#include "platform/files.h"
#include "scan/category.h"

namespace fdsa {

void Tally::merge(TallyPart& p) {
  std::lock_guard lock(mu_);
  sum_.acc.merge(std::move(p.acc));
  std::move(p.cands.begin(), p.cands.end(), std::back_inserter(sum_.cands));
  p.cands.clear();
  sum_.linked.insert(sum_.linked.end(), p.linked.begin(), p.linked.end());
  p.linked.clear();
  sum_.cloudFiles += p.cloudFiles;
  sum_.cloudSize = satAdd(sum_.cloudSize, p.cloudSize);
  sum_.hlFiles += p.hlFiles;
  sum_.hlSize = satAdd(sum_.hlSize, p.hlSize);
  sum_.links += p.links;
  sum_.excludedFolders += p.excludedFolders;
  sum_.excludedFiles += p.excludedFiles;
  // Zeroing the part's counters means merging the same part again adds nothing twice.
  p.cloudFiles = p.cloudSize = p.hlFiles = p.hlSize = p.links = p.excludedFolders = p.excludedFiles = 0;
}

void Tally::fill(Result& r, const Options& o) {
  const Acc& totals = sum_.acc;
  r.Top = top_.sorted();

  // Categories found by their code: a tree of odd names has thousands of extensions, and this
  // runs after the walk, alone.
  std::array<int, categoryCodes> catAt;
  catAt.fill(-1);
  // Exts may already hold rows, so only the rows appended here, from firstExt on, are sorted
  // below.
  const size_t firstExt = r.Exts.size();
  r.Exts.reserve(firstExt + totals.extCount());
  totals.forEachExt([&](std::string_view key, const ExtCount& c) {
    const std::string_view category = categoryName(c.code);
    r.Exts.push_back({std::string(key), std::string(category), c.Files, c.Size, c.Alloc, c.Largest, c.code});
    // catAt maps a category code to its row in Categories and is -1 until that code is met. For
    // example, codes 5, 3, 5 give rows 0, 1, 0.
    int& at = catAt[c.code];
    if (at < 0) {
      at = static_cast<int>(r.Categories.size());
      r.Categories.push_back({std::string(category)});
    }
    CatStat& cs = r.Categories[static_cast<size_t>(at)];
    cs.Files += c.Files;
    satInc(cs.Size, c.Size);
    satInc(cs.Alloc, c.Alloc);
    cs.Largest = std::max(cs.Largest, c.Largest);
  });
  std::sort(r.Exts.begin() + static_cast<ptrdiff_t>(firstExt), r.Exts.end(),
            [](const ExtStat& a, const ExtStat& b) { return bySizeThen(a.Size, a.Ext, b.Size, b.Ext); });

  // Category-by-age in the order the categories had when first met; sorted with them below.
  std::vector<CatAge> catAges(r.Categories.size());
  for (size_t code = 0; code < categoryCodes; ++code) {
    if (catAt[code] < 0) continue;
    CatAge& ca = catAges[static_cast<size_t>(catAt[code])];
    ca.Category = r.Categories[static_cast<size_t>(catAt[code])].Category;
    for (int k = 0; k < ageClassCount; ++k) {
      const AgeCount& n = totals.catAge[code][k];
      ca.Age[k] = {ageClasses[k].label, n.files, n.size, n.alloc};
    }
  }
  // Categories are sorted through an index permutation so that CatAges, built in the same
  // first-met order, are moved into the same final order.
  std::vector<size_t> order(r.Categories.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return bySizeThen(r.Categories[a].Size, r.Categories[a].Category, r.Categories[b].Size,
                      r.Categories[b].Category);
  });
  std::vector<CatStat> cats;
  for (size_t i : order) {
    cats.push_back(std::move(r.Categories[i]));
    r.CatAges.push_back(std::move(catAges[i]));
  }
  r.Categories = std::move(cats);

  for (int k = 0; k < ageClassCount; ++k)
    r.Age.push_back({ageClasses[k].label, totals.age[k].files, totals.age[k].size, totals.age[k].alloc});

  if (o.Owners) {
    // Account names are looked up only when Owners is set, and owners of equal size are then
    // ordered by that looked-up name.
    for (auto& [sid, os] : totals.owners) {
      OwnerStat ow = os;
      ow.Owner = platform::accountName(sid);
      r.Owners.push_back(std::move(ow));
    }
    std::sort(r.Owners.begin(), r.Owners.end(), [](const OwnerStat& a, const OwnerStat& b) {
      return bySizeThen(a.Size, a.Owner, b.Size, b.Owner);
    });
  }

  r.FilesKept = o.KeepFiles;
  if (o.KeepFiles) {
    r.FileOwners = fileOwners_.take();
    // FileOwnerSIDs keeps the raw SIDs. Names replace them in FileOwners only from index 1, so
    // entry 0 stays as it was taken.
    r.FileOwnerSIDs = r.FileOwners;
    for (size_t i = 1; i < r.FileOwners.size(); ++i) r.FileOwners[i] = platform::accountName(r.FileOwners[i]);
  }
  std::sort(sum_.linked.begin(), sum_.linked.end(), linkedOrder);
  r.LinkedFiles = std::move(sum_.linked);
  r.CloudOnly = {sum_.cloudFiles, sum_.cloudSize};
  r.HardLinks = {sum_.hlFiles, sum_.hlSize};
  r.Links = sum_.links;
  r.Excluded = {sum_.excludedFolders, sum_.excludedFiles};
}

}  // namespace fdsa
