#include "scan/sink.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/files.h"
#include "scan/category.h"
#include "scan/stats.h"

namespace fdsa {

ScanSink::ScanSink(std::stop_token stop, const Options& o, Result& r, Node* root)
    : stop_(std::move(stop)),
      opts_(o),
      now_(std::chrono::duration_cast<std::chrono::seconds>(r.Started.time_since_epoch()).count()),
      dedupe_(r.HardLinkCheck),
      root_(root),
      startedClock_(std::chrono::steady_clock::now()),
      top_(opts_.TopN) {}

ScanSink::~ScanSink() = default;

Arena& ScanSink::newArena() {
  std::lock_guard lock(mu_);
  return *arenas_.emplace_back(std::make_unique<Arena>());
}

void ScanSink::Part::folderDone(Node* group, int64_t folders) {
  s_.counts_.files.fetch_add(files_, std::memory_order_relaxed);
  satInc(s_.counts_.bytes, bytes_);
  s_.counts_.dirs.fetch_add(folders, std::memory_order_relaxed);
  if (group) {
    group->liveFiles.fetch_add(files_, std::memory_order_relaxed);
    satInc(group->liveSize, bytes_);
  }
  files_ = 0, bytes_ = 0;
}

void ScanSink::Part::close() {
  std::lock_guard lock(s_.mu_);
  s_.totals_.merge(std::move(acc_));
  std::move(cands_.begin(), cands_.end(), std::back_inserter(s_.cands_));
  cands_.clear();
  s_.linked_.insert(s_.linked_.end(), linked_.begin(), linked_.end());
  linked_.clear();
  s_.cloudFiles_ += cloudFiles_;
  s_.cloudSize_ = satAdd(s_.cloudSize_, cloudSize_);
  s_.hlFiles_ += hlFiles_;
  s_.hlSize_ = satAdd(s_.hlSize_, hlSize_);
  s_.linkCount_ += links_;
  s_.excluded_.Folders += exFolders_;
  s_.excluded_.Files += exFiles_;
  cloudFiles_ = cloudSize_ = hlFiles_ = hlSize_ = links_ = exFolders_ = exFiles_ = 0;
}

void ScanSink::error(std::string path, std::string reason) {
  errCount_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mu_);
  if (errors_.size() < maxErrors) errors_.push_back({std::move(path), std::move(reason)});
}

void ScanSink::setCurrent(std::string_view text) {
  std::lock_guard lock(currentMu_);
  current_.assign(text);
}

std::string ScanSink::current() const {
  std::lock_guard lock(currentMu_);
  return current_;
}

void ScanSink::groupsKnown(std::span<Node*> groups) {
  groups_ = groups;
  groupsReady_.store(true, std::memory_order_release);
}

ProgressCounts& ScanSink::beginEstimate() {
  estimating_.store(true, std::memory_order_release);
  return estimate_;
}

std::vector<LiveFolder> ScanSink::live() const {
  std::vector<LiveFolder> out;
  if (!groupsReady_.load(std::memory_order_acquire)) return out;
  out.reserve(groups_.size() + 1);
  int64_t rootFiles = root_->liveFiles.load(std::memory_order_relaxed);
  if (rootFiles > 0) out.push_back({"", root_->liveSize.load(std::memory_order_relaxed), rootFiles});
  for (const Node* g : groups_)
    out.push_back({std::string(g->Name), g->liveSize.load(std::memory_order_relaxed),
                   g->liveFiles.load(std::memory_order_relaxed)});
  std::sort(out.begin(), out.end(), [](const LiveFolder& a, const LiveFolder& b) {
    return bySizeThen(a.Size, a.Name, b.Size, b.Name);
  });
  return out;
}

Progress ScanSink::progress() const {
  Progress p;
  const ProgressCounts& c = estimating_.load(std::memory_order_acquire) ? estimate_ : counts_;
  p.Files = c.files.load();
  p.Dirs = c.dirs.load();
  p.Bytes = c.bytes.load();
  p.Errors = errCount_.load();
  p.Current = current();
  p.Elapsed = std::chrono::steady_clock::now() - startedClock_;
  p.Live = live();
  return p;
}

void ScanSink::startProgress() {
  if (!opts_.Progress) return;
  reporter_ = std::jthread([this](std::stop_token stop) {
    failure_.guard([&] {
      std::unique_lock lock(repMu_);
      auto next = std::chrono::steady_clock::now() + opts_.ProgressEvery;
      for (;;) {
        repCv_.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested() || failure_.failed()) return;
        lock.unlock();
        opts_.Progress(progress());
        lock.lock();
        next += opts_.ProgressEvery;
        auto t = std::chrono::steady_clock::now();
        if (next < t) next = t + opts_.ProgressEvery;  // a slow callback must not cause a burst
      }
    });
  });
}

void ScanSink::stopProgress() {
  if (!reporter_.joinable()) return;
  reporter_.request_stop();
  reporter_.join();
  failure_.rethrow();
  Progress last = progress();
  last.Current.clear();
  opts_.Progress(std::move(last));
}

void ScanSink::reportHashing(int64_t done, int64_t total) {
  if (!opts_.Progress) return;
  Progress p;
  p.Files = counts_.files.load();
  p.Dirs = counts_.dirs.load();
  p.Bytes = counts_.bytes.load();
  p.Errors = errCount_.load();
  p.Elapsed = std::chrono::steady_clock::now() - startedClock_;
  p.Phase = "duplicates";
  p.HashDone = done;
  p.HashTotal = total;
  opts_.Progress(std::move(p));
}

void ScanSink::fill(Result& r) {
  r.Top = top_.sorted();

  // Categories found by their code: a tree of odd names has thousands of extensions, and this
  // runs after the walk, alone.
  std::array<int, categoryCodes> catAt;
  catAt.fill(-1);
  const size_t firstExt = r.Exts.size();
  r.Exts.reserve(firstExt + totals_.extCount());
  totals_.forEachExt([&](std::string_view key, const ExtCount& c) {
    const std::string_view category = categoryName(c.code);
    r.Exts.push_back({std::string(key), std::string(category), c.Files, c.Size, c.Alloc, c.Largest, c.code});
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
      const AgeCount& n = totals_.catAge[code][k];
      ca.Age[k] = {ageClasses[k].label, n.files, n.size, n.alloc};
    }
  }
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
    r.Age.push_back({ageClasses[k].label, totals_.age[k].files, totals_.age[k].size, totals_.age[k].alloc});

  if (opts_.Owners) {
    for (auto& [sid, os] : totals_.owners) {
      OwnerStat o = os;
      o.Owner = platform::accountName(sid);
      r.Owners.push_back(std::move(o));
    }
    std::sort(r.Owners.begin(), r.Owners.end(), [](const OwnerStat& a, const OwnerStat& b) {
      return bySizeThen(a.Size, a.Owner, b.Size, b.Owner);
    });
  }

  r.FilesKept = opts_.KeepFiles;
  if (opts_.KeepFiles) {
    r.FileOwners = fileOwners_.take();
    r.FileOwnerSIDs = r.FileOwners;
    for (size_t i = 1; i < r.FileOwners.size(); ++i) r.FileOwners[i] = platform::accountName(r.FileOwners[i]);
  }
  std::sort(linked_.begin(), linked_.end(), linkedOrder);
  r.LinkedFiles = std::move(linked_);
  r.CloudOnly = {cloudFiles_, cloudSize_};
  r.HardLinks = {hlFiles_, hlSize_};
  r.Links = linkCount_;
  r.Excluded = excluded_;
  r.Errors = std::move(errors_);
  r.ErrorCount = errCount_.load();
  for (auto& a : arenas_) r.arenas.push_back(std::move(a));
  arenas_.clear();
}

}  // namespace fdsa
