// An owned run of bytes that is not cleared when it is made, for data that
// is about to be overwritten whole: a package's sections are read straight
// into one. Large buffers get a mapping of their own with huge pages
// advised, so that filling tens of MiB costs a few page faults instead of
// thousands. Copies are deep; a moved-from buffer is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ZEF_Buffer {
 public:
  ZEF_Buffer() = default;
  // A copy of the bytes (empty when memory runs out).
  explicit ZEF_Buffer(std::span<const std::uint8_t> bytes);
  ~ZEF_Buffer() { release(); }

  ZEF_Buffer(const ZEF_Buffer& other) : ZEF_Buffer(other.span()) {}
  ZEF_Buffer& operator=(const ZEF_Buffer& other);
  ZEF_Buffer(ZEF_Buffer&& other) noexcept;
  ZEF_Buffer& operator=(ZEF_Buffer&& other) noexcept;
  // Takes a copy of the bytes (empty when memory runs out).
  ZEF_Buffer& operator=(const std::vector<std::uint8_t>& bytes) {
    return *this = ZEF_Buffer(std::span<const std::uint8_t>(bytes));
  }

  // Replaces the contents with `size` bytes of undefined value. False, and
  // the buffer empty, when memory runs out.
  [[nodiscard]] bool allocate(std::size_t size);
  // Keeps the first min(size, this size) bytes; bytes added are zero. False,
  // and the buffer unchanged, when memory runs out.
  bool resize(std::size_t size);
  void clear() { release(); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

  std::span<std::uint8_t> span() { return {data_, size_}; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  operator std::span<std::uint8_t>() { return span(); }              // NOLINT: used as bytes
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT

  friend bool operator==(const ZEF_Buffer& a, std::span<const std::uint8_t> b);
  friend bool operator==(const ZEF_Buffer& a, const ZEF_Buffer& b) { return a == b.span(); }
  friend bool operator==(const ZEF_Buffer& a, const std::vector<std::uint8_t>& b) {
    return a == std::span<const std::uint8_t>(b);
  }

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes of its own mapping; 0: from the heap
};
