/*
 * Copies a byte range of a package stream into a buffer after checking it against the size the
 * caller states, and lets plain memory be read through the same stream interface. ZEF_Section_read
 * does its checks first, then seeks, allocates and reads piece by piece. SpanHandle backs the
 * memory streams with one cursor over borrowed bytes, which seek and read move.
 */
#include "package/section_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

class SpanHandle final : public ZEF_StreamHandle {
 public:
  explicit SpanHandle(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool hasSeek() const override { return true; }
  bool hasTell() const override { return true; }
  bool hasSize() const override { return true; }
  bool hasAtEnd() const override { return true; }

  std::int32_t seek(std::int32_t offset) override {
    // An offset equal to the length is accepted and means the end. The cursor therefore stays
    // within the span, and the subtraction in read cannot wrap.
    if (offset < 0 || static_cast<std::size_t>(offset) > bytes_.size()) return 0;
    cursor_ = static_cast<std::size_t>(offset);
    return 1;
  }
  std::int32_t tell() override { return static_cast<std::int32_t>(cursor_); }
  std::int32_t read(void* buffer, std::int32_t n) override {
    const std::size_t count = std::min(static_cast<std::size_t>(n), bytes_.size() - cursor_);
    if (count) std::memcpy(buffer, bytes_.data() + cursor_, count);
    cursor_ += count;
    return static_cast<std::int32_t>(count);
  }
  std::int32_t write(const void*, std::int32_t) override { return -1; }
  std::int32_t size() override { return static_cast<std::int32_t>(bytes_.size()); }
  std::int32_t atEnd() override { return cursor_ == bytes_.size() ? 1 : 0; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t cursor_ = 0;
};

}  // namespace

bool ZEF_Section_read(ZEF_Stream* stream, std::uint32_t streamSize, std::uint32_t offset,
                      std::uint32_t size, ZEF_Buffer* out) {
  if (!out) return false;
  out->clear();
  // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010, where 32 bits
  // would wrap to 0x10 and pass. Offsets above 2^31-1 are refused because the seek takes a signed
  // value.
  if (!stream || std::uint64_t{offset} + size > streamSize ||
      offset > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  if (ZEF_Stream_seek(stream, static_cast<std::int32_t>(offset)) != 1) return false;
  if (!out->allocate(size)) return false;
  std::size_t done = 0;
  while (done < size) {
    // The read count is signed 32-bit, so one request is capped at 1 GiB; a 3 GiB section needs at
    // least three.
    const std::size_t chunk = std::min<std::size_t>(size - done, 1u << 30);
    const std::int32_t got =
        ZEF_Stream_read(stream, out->data() + done, static_cast<std::int32_t>(chunk));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done != size) {
    out->clear();
    return false;
  }
  return true;
}

ZEF_Stream* ZEF_Section_openSpanStream(std::span<const std::uint8_t> bytes) {
  // The handle reports its size and position as signed 32-bit values, so a longer span is refused.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return nullptr;
  std::unique_ptr<ZEF_StreamHandle> handle(new (std::nothrow) SpanHandle(bytes));
  return ZEF_Stream_openHandle(std::move(handle), ZEF_STREAM_READ);
}
