#pragma once
// Builds a scan result in memory, as the scan would have left it, for the report and cleanup
// tests: folders by index, own files counted into them, then finish() rolls up and sorts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "fixtures/os.h"
#include "scan/model.h"

namespace fdsa {

inline constexpr int64_t MiB = 1024 * 1024;
// How the platform joins a folder and a name.
inline const std::string S(1, fixtures::sep);

class ResultBuilder {
 public:
  explicit ResultBuilder(std::string rootPath) {
    r.arenas.push_back(std::make_unique<Arena>());
    arena_ = r.arenas.back().get();
    r.RootPath = rootPath;
    nodes_.push_back(arena_->make<Node>());
    nodes_[0]->Name = arena_->copy(rootPath);
    parents_.push_back(0);
  }

  static constexpr size_t root = 0;

  // A folder under `parent` holding `files` files of `size` bytes in all.
  size_t add(size_t parent, std::string_view name, int64_t size = 0, int64_t files = 0, int64_t newest = 0) {
    Node* n = arena_->make<Node>();
    n->Name = arena_->copy(name);
    n->Parent = nodes_[parent];
    n->OwnSize = size;
    n->OwnAlloc = size;
    n->OwnFiles = files;
    n->Newest = newest;
    nodes_.push_back(n);
    parents_.push_back(parent);
    return nodes_.size() - 1;
  }

  // A kept file in folder `folder`; a counted one adds to the folder's own counters.
  void addFile(size_t folder, std::string_view name, int64_t size, int64_t modified = 0, uint8_t flags = 0,
               uint8_t category = 0) {
    if (files_.size() < nodes_.size()) files_.resize(nodes_.size());
    File f = makeFile(*arena_, name, size, size, modified, flags);
    f.category = category;
    files_[folder].push_back(f);
    Node* n = nodes_[folder];
    if (f.counted()) n->OwnSize += size, n->OwnAlloc += size, n->OwnFiles += 1;
    n->Newest = std::max(n->Newest, modified);
    r.FilesKept = true;
  }

  Node& node(size_t i) { return *nodes_[i]; }
  size_t count() const { return nodes_.size(); }

  // Links every folder to its children and rolls the tree up.
  Result& finish() {
    std::vector<size_t> kids(nodes_.size(), 0);
    for (size_t i = 1; i < nodes_.size(); ++i) ++kids[parents_[i]];
    for (size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i]->Children = std::span<Node*>(arena_->array<Node*>(kids[i]), kids[i]);
      kids[i] = 0;
    }
    for (size_t i = 1; i < nodes_.size(); ++i) {
      Node* p = nodes_[parents_[i]];
      p->Children[kids[parents_[i]]++] = nodes_[i];
    }
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].empty()) continue;
      if (packNames) {
        // As a scan file is opened: names in runs, those of further hard links pinned apart.
        if (!names_) names_ = r.arenas.emplace_back(std::make_unique<Arena>()).get();
        FileStack stack;
        for (const File& f : files_[i]) {
          File& g = stack.push(f.Name(), f.Size, f.Alloc, f.Modified, f.flags);
          g.category = f.category;
          if (f.flags & fileHardLink) stack.pin(*arena_, stack.size() - 1);
        }
        nodes_[i]->FileRecs = stack.place(*arena_, *names_, 0);
        continue;
      }
      sortFiles(files_[i]);
      File* out = arena_->array<File>(files_[i].size());
      std::copy(files_[i].begin(), files_[i].end(), out);
      nodes_[i]->FileRecs = {out, files_[i].size()};
    }
    nodes_[0]->finish();
    r.Root = nodes_[0];
    return r;
  }

  Result r;
  bool packNames = false;  // kept files' names placed as a scan file's are (FileStack)

 private:
  Arena* names_ = nullptr;
  Arena* arena_;
  std::vector<Node*> nodes_;
  std::vector<size_t> parents_;
  std::vector<std::vector<File>> files_;  // kept files by folder
};

}  // namespace fdsa
