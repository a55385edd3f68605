#pragma once
// Bump allocator for folder nodes and their names: a folder costs a few dozen bytes and nothing is
// freed until the whole result goes. One arena per task, so allocation needs no lock.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace fdsa {

class Arena {
 public:
  static constexpr size_t blockSize = 256 * 1024;

  void* allocate(size_t n, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + n > cap_) {
      cap_ = n > blockSize ? n : blockSize;
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(cap_));
      at = 0;
    }
    used_ = at + n;
    return blocks_.back().get() + at;
  }

  template <class T, class... A>
  T* make(A&&... a) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<A>(a)...);
  }

  template <class T>
  T* array(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
  }

  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  size_t bytes() const { return blocks_.size() * blockSize; }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0;
  size_t cap_ = 0;
};

}  // namespace fdsa
