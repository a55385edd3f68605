#include "app/file_order.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "app/name_query.h"

namespace fdsa::app {

namespace {

struct Key {
  int64_t size;
  uint32_t n;
};

bool keyBefore(const Key& a, const Key& b) {
  if (a.size != b.size) return a.size > b.size;
  return a.n < b.n;
}

// Sorts `keys` in runs of `run`, then merges runs pairwise, asking `stop` between steps so that a
// newer result never waits long for this one to give up.
bool sortKeys(std::vector<Key>& keys, std::stop_token stop) {
  constexpr size_t run = size_t{1} << 18;
  const size_t n = keys.size();
  for (size_t from = 0; from < n; from += run) {
    if (stop.stop_requested()) return false;
    std::sort(keys.begin() + static_cast<ptrdiff_t>(from),
              keys.begin() + static_cast<ptrdiff_t>(std::min(n, from + run)), keyBefore);
  }
  for (size_t width = run; width < n; width *= 2)
    for (size_t from = 0; from + width < n; from += 2 * width) {
      if (stop.stop_requested()) return false;
      const auto at = [&](size_t k) { return keys.begin() + static_cast<ptrdiff_t>(std::min(n, k)); };
      std::inplace_merge(at(from), at(from + width), at(from + 2 * width), keyBefore);
    }
  return true;
}

// The run of names of `recs` as FileStack places them, or an empty one when their names lie
// otherwise. A record whose name lies apart (pinned) finds its copy in the run.
std::string_view runOf(std::span<const File> recs) {
  const char* run = nullptr;
  size_t at = 0;
  for (const File& f : recs) {
    if (!run && (f.flags & fileInRun)) run = f.name - at;
    at += f.nameLen + size_t{1};
  }
  if (!run || at > std::numeric_limits<uint32_t>::max()) return {};
  at = 0;
  for (const File& f : recs) {
    if ((f.flags & fileInRun) && f.name != run + at) return {};
    at += f.nameLen + size_t{1};
  }
  at = 0;
  for (const File& f : recs) {
    if (!(f.flags & fileInRun) && std::memcmp(f.name, run + at, f.nameLen) != 0) return {};
    if (run[at + f.nameLen] != '\0') return {};
    at += f.nameLen + size_t{1};
  }
  return {run, at};
}

}  // namespace

std::unique_ptr<FileOrder> FileOrder::build(const FolderIndex& idx, std::stop_token stop) {
  auto o = std::make_unique<FileOrder>();
  const auto folders = static_cast<size_t>(idx.size());
  o->first_.reserve(folders + 1);
  uint64_t files = 0, counted = 0;
  for (size_t id = 0; id < folders; ++id) {
    o->first_.push_back(static_cast<uint32_t>(files));
    const std::span<const File> recs = idx.node(static_cast<int64_t>(id))->FileRecs;
    files += recs.size();
    if (files > std::numeric_limits<uint32_t>::max()) return nullptr;
    for (const File& f : recs) counted += f.counted();
  }
  o->first_.push_back(static_cast<uint32_t>(files));

  std::vector<Key> keys;
  keys.reserve(counted);
  o->pairs_.reserve(files);
  std::u32string scratch;
  o->folderPairs_.reserve(folders);
  o->runs_.reserve(folders);
  o->runAt_.reserve(folders);
  o->recsAt_.reserve(folders);
  for (size_t id = 0; id < folders; ++id) {
    if ((id & 0xFFFF) == 0 && stop.stop_requested()) return nullptr;
    const Node& n = *idx.node(static_cast<int64_t>(id));
    o->folderPairs_.push_back(NameQuery::pairBits(n.Name, scratch));
    const std::span<const File> recs = n.FileRecs;
    const std::string_view run = runOf(recs);
    o->runs_.push_back(static_cast<uint32_t>(run.size()));
    o->runAt_.push_back(run.data());
    o->recsAt_.push_back(recs.data());
    for (size_t k = 0; k < recs.size(); ++k) {
      o->pairs_.push_back(NameQuery::pairBits(recs[k].Name(), scratch));
      if (recs[k].counted()) keys.push_back({recs[k].Size, o->first_[id] + static_cast<uint32_t>(k)});
    }
  }
  if (!sortKeys(keys, stop)) return nullptr;
  o->order_.reserve(keys.size());
  for (const Key& k : keys) o->order_.push_back(k.n);
  return o;
}

std::pair<uint32_t, uint32_t> FileOrder::at(size_t k) const {
  const uint32_t n = order_[k];
  // The last folder whose first file is at or before n: folders without files share their number
  // with the next, and are passed over.
  const auto it = std::upper_bound(first_.begin(), first_.end(), n) - 1;
  return {static_cast<uint32_t>(it - first_.begin()), n - *it};
}

}  // namespace fdsa::app
