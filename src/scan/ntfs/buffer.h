#pragma once
// A byte buffer that starts on a 4096-byte boundary, as raw volume reads want it.
#include <cstddef>
#include <new>
#include <span>
#include <utility>

namespace fdsa::ntfs {

class AlignedBuffer {
 public:
  static constexpr std::align_val_t alignment{4096};

  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t n) : p_(n ? static_cast<std::byte*>(::operator new(n, alignment)) : nullptr), n_(n) {}
  AlignedBuffer(AlignedBuffer&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~AlignedBuffer() {
    if (p_) ::operator delete(p_, alignment);
  }

  std::byte* data() const { return p_; }
  size_t size() const { return n_; }
  std::span<std::byte> span() const { return {p_, n_}; }

 private:
  std::byte* p_ = nullptr;
  size_t n_ = 0;
};

}  // namespace fdsa::ntfs
