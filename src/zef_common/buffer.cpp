/*
 * Obtains, copies and gives back the memory behind a buffer. On Linux, outside sanitizer builds, a
 * size of 2 MiB or more gets its own mapping and a smaller one comes from the heap; mapped_
 * records which, and release() relies on it to return the memory the same way. Data, size and
 * mapped length therefore move between buffers together.
 */
#include "zef_common/buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// Under AddressSanitizer every buffer comes from the heap, where overruns show.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEF_BUFFER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEF_BUFFER_SANITIZED 1
#endif
#if defined(__linux__) && !defined(ZEF_BUFFER_SANITIZED)
#include <sys/mman.h>
#define ZEF_BUFFER_MAPS 1
#endif

namespace {

#if defined(ZEF_BUFFER_MAPS)
// From this size a buffer gets its own mapping: below it the heap's pages are
// reused, above it the heap maps fresh memory anyway.
constexpr std::size_t kMapFrom = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
#endif

}  // namespace

ZEF_Buffer::ZEF_Buffer(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || !allocate(bytes.size())) return;
  std::memcpy(data_, bytes.data(), bytes.size());
}

ZEF_Buffer& ZEF_Buffer::operator=(const ZEF_Buffer& other) {
  // The copy is complete before the move assignment releases the old bytes.
  if (this != &other) *this = ZEF_Buffer(other.span());
  return *this;
}

ZEF_Buffer::ZEF_Buffer(ZEF_Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ZEF_Buffer& ZEF_Buffer::operator=(ZEF_Buffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

bool ZEF_Buffer::allocate(std::size_t size) {
  release();
  if (size == 0) return true;
#if defined(ZEF_BUFFER_MAPS)
  if (size >= kMapFrom) {
    // munmap later gets this rounded length: 2097153 bytes become 513 pages, 2101248 bytes, while
    // size_ keeps the 2097153 asked for.
    const std::size_t length = (size + kPage - 1) / kPage * kPage;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    // Advice only: without transparent huge pages nothing changes.
    (void)::madvise(p, length, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(p);
    size_ = size;
    mapped_ = length;
    return true;
  }
#endif
  data_ = new (std::nothrow) std::uint8_t[size];
  if (data_ == nullptr) return false;
  size_ = size;
  return true;
}

bool ZEF_Buffer::resize(std::size_t size) {
  if (size == size_) return true;
  // A second buffer is needed because allocate() releases first, which would lose the old bytes on
  // failure. Growing from 3 to 5 bytes copies 3 and zeroes 2; a size of 0 copies nothing and
  // leaves a null pointer.
  ZEF_Buffer bigger;
  if (!bigger.allocate(size)) return false;
  const std::size_t kept = std::min(size, size_);
  if (kept > 0) std::memcpy(bigger.data_, data_, kept);
  if (size > kept) std::memset(bigger.data_ + kept, 0, size - kept);
  *this = std::move(bigger);
  return true;
}

void ZEF_Buffer::release() {
#if defined(ZEF_BUFFER_MAPS)
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
#else
  delete[] data_;
#endif
  // Cleared fields make a repeated release harmless, as deleting null does nothing.
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

bool operator==(const ZEF_Buffer& a, std::span<const std::uint8_t> b) {
  // The empty test keeps null data pointers away from memcmp.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}
