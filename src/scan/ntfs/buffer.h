#pragma once
// A byte buffer that starts on a 4096-byte boundary, as raw volume reads want it. Buffers of a huge
// page or more start on a huge-page boundary and ask to be backed by huge pages: the reader streams
// hundreds of megabytes through them, and small pages cost a fault and TLB misses every 4 KiB.
#include <cstddef>
#include <new>
#include <span>
#include <utility>

#include "platform/process.h"

namespace fdsa::ntfs {

class AlignedBuffer {
 public:
  static constexpr std::align_val_t alignment{4096};

  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t n) : n_(n), align_(alignFor(n)) {
    if (n == 0) return;
    p_ = static_cast<std::byte*>(::operator new(n, align_));
    if (align_ != alignment) platform::preferHugePages(p_, n);
  }
  AlignedBuffer(AlignedBuffer&& o) noexcept
      : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)), align_(o.align_) {}
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(align_, o.align_);
    return *this;
  }
  ~AlignedBuffer() {
    if (p_) ::operator delete(p_, align_);
  }

  std::byte* data() const { return p_; }
  size_t size() const { return n_; }
  std::span<std::byte> span() const { return {p_, n_}; }

 private:
  static std::align_val_t alignFor(size_t n) {
    return n >= platform::hugePageBytes ? std::align_val_t{platform::hugePageBytes} : alignment;
  }

  std::byte* p_ = nullptr;
  size_t n_ = 0;
  std::align_val_t align_ = alignment;
};

}  // namespace fdsa::ntfs
