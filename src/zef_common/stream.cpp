#include "zef_common/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "zef_common/mem.h"
#include "zef_common/stdio_system.h"

namespace {

// A handle with every optional operation: files and memory.
class FullHandle : public ZEF_StreamHandle {
 public:
  bool hasSeek() const override { return true; }
  bool hasTell() const override { return true; }
  bool hasSize() const override { return true; }
  bool hasFlush() const override { return true; }
  bool hasAtEnd() const override { return true; }
};

class FileHandle final : public FullHandle {
 public:
  explicit FileHandle(std::FILE* file) : file_(file) {}
  ~FileHandle() override {
    if (file_) std::fclose(file_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  std::int32_t seek(std::int32_t offset) override {
    return std::fseek(file_, offset, SEEK_SET) == 0 ? 1 : 0;
  }
  std::int32_t tell() override { return static_cast<std::int32_t>(std::ftell(file_)); }
  std::int32_t read(void* buffer, std::int32_t n) override {
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(n), file_);
    return got == 0 ? -1 : static_cast<std::int32_t>(got);
  }
  std::int32_t write(const void* data, std::int32_t n) override {
    const std::size_t put = std::fwrite(data, 1, static_cast<std::size_t>(n), file_);
    return put == 0 ? -1 : static_cast<std::int32_t>(put);
  }
  std::int32_t size() override {
    const std::int64_t here = ZEF_Stdio_tell(file_);
    if (here < 0 || !ZEF_Stdio_seek(file_, 0, SEEK_END)) return 0;
    const std::int64_t length = ZEF_Stdio_tell(file_);
    ZEF_Stdio_seek(file_, here, SEEK_SET);
    // A file too large for the 32-bit interface has no size here, rather
    // than its size modulo 2^32.
    if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(length);
  }
  void flush() override { std::fflush(file_); }
  std::int32_t atEnd() override { return std::feof(file_) ? 1 : 0; }
  bool finish() override {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

// One cursor shared by reads and writes. A borrowed buffer keeps the
// caller's bytes in place; an owned one grows by doubling.
class MemoryHandle final : public FullHandle {
 public:
  static constexpr std::uint32_t kInitialCapacity = 1024;
  // Positions are 32-bit signed in the interface; the buffer never outgrows them.
  static constexpr std::uint64_t kMaxCapacity = std::uint64_t{1} << 30;

  // Null data leaves all three pointers null whatever the size, and the methods treat that as an
  // empty stream.
  MemoryHandle(std::uint8_t* data, std::uint32_t size) : start_(data), cursor_(data), end_(data) {
    if (data) end_ = data + size;
  }
  // Takes a block from std::malloc of the given capacity.
  static std::unique_ptr<MemoryHandle> owning(std::uint8_t* block, std::uint32_t capacity) {
    // When the allocation fails, null is returned and the block is still the caller's to free.
    // Ownership passes only with a valid handle.
    auto handle = std::unique_ptr<MemoryHandle>(new (std::nothrow) MemoryHandle(block, capacity));
    if (handle) handle->owns_ = true;
    return handle;
  }
  ~MemoryHandle() override {
    if (owns_) std::free(start_);
  }
  MemoryHandle(const MemoryHandle&) = delete;
  MemoryHandle& operator=(const MemoryHandle&) = delete;

  std::int32_t seek(std::int32_t offset) override {
    // An offset equal to the length is allowed and puts the cursor at the end, where reads give 0.
    if (offset < 0 || static_cast<std::size_t>(offset) > length()) return 0;
    cursor_ = start_ + offset;
    return 1;
  }
  std::int32_t tell() override { return start_ ? used() : -1; }
  std::int32_t read(void* buffer, std::int32_t n) override {
    if (!start_ || cursor_ == end_) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(n), room());
    std::memcpy(buffer, cursor_, count);
    cursor_ += count;
    return static_cast<std::int32_t>(count);
  }
  std::int32_t write(const void* data, std::int32_t n) override {
    // A failed growth still lets the bytes that fit go in.
    grow(static_cast<std::uint32_t>(n));
    if (!start_) return 0;
    // If growth failed or the buffer is borrowed, only the remaining room is filled: with 1000 of
    // 1024 bytes used, a write of 100 stores 24 and returns 24.
    const std::size_t count = std::min(static_cast<std::size_t>(n), room());
    if (count) std::memcpy(cursor_, data, count);
    cursor_ += count;
    return static_cast<std::int32_t>(count);
  }
  // Gives the bytes in front of the cursor, the same figure as tell, so seeking back lowers it.
  // The length of the whole block comes from capacity().
  std::int32_t size() override { return start_ ? used() : 0; }
  std::int32_t atEnd() override { return (!start_ || cursor_ == end_) ? 1 : 0; }

  std::uint8_t* data() const { return start_; }
  std::uint32_t capacity() const { return static_cast<std::uint32_t>(length()); }

 private:
  std::size_t length() const { return static_cast<std::size_t>(end_ - start_); }
  std::size_t room() const { return static_cast<std::size_t>(end_ - cursor_); }
  std::int32_t used() const { return static_cast<std::int32_t>(cursor_ - start_); }

  // Makes room for n more bytes behind the cursor. With 1000 of 1024 bytes used and n 100, 1100
  // are needed and the capacity doubles once to 2048. Borrowed memory is never reallocated, since
  // it is not this handle's to move.
  bool grow(std::uint32_t n) {
    if (!owns_ || !start_) return false;
    // The cursor is remembered as an offset because realloc may move the block, which makes the
    // old pointers invalid.
    const std::uint64_t usedBytes = static_cast<std::uint64_t>(cursor_ - start_);
    const std::uint64_t needed = usedBytes + n;
    std::uint64_t capacity = length();
    if (needed <= capacity) return true;
    // Doubling 0 would never reach the needed size.
    if (capacity == 0) capacity = 1;
    do {
      capacity *= 2;
    } while (capacity < needed);
    // The 64-bit capacity cannot overflow while doubling, so this check sees the true value before
    // any memory is requested.
    if (capacity > kMaxCapacity) return false;
    // realloc leaves the old bytes in place when it fails, and can move a large
    // buffer without copying it.
    auto* bigger =
        static_cast<std::uint8_t*>(std::realloc(start_, static_cast<std::size_t>(capacity)));
    if (!bigger) return false;
    start_ = bigger;
    cursor_ = start_ + usedBytes;
    end_ = start_ + capacity;
    return true;
  }

  bool owns_ = false;
  std::uint8_t* start_ = nullptr;
  std::uint8_t* cursor_ = nullptr;
  std::uint8_t* end_ = nullptr;
};

// The cast gives null for a stream over a file, a socket or another handle type, so the memory
// functions below can be called on any stream.
MemoryHandle* memoryHandle(ZEF_Stream* stream) {
  return stream ? dynamic_cast<MemoryHandle*>(stream->handle.get()) : nullptr;
}

std::int32_t readOne(ZEF_Stream* stream, std::uint8_t* byte) {
  return ZEF_Stream_read(stream, byte, 1);
}

bool isLineBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

ZEF_Stream* ZEF_Stream_openFile(const std::filesystem::path& path, int mode) {
  const char* how = "rb";
  if (mode == ZEF_STREAM_WRITE) how = "wb";
  if (mode == ZEF_STREAM_APPEND) how = "ab";
  // Any other mode reads, and is recorded as reading.
  if (mode != ZEF_STREAM_WRITE && mode != ZEF_STREAM_APPEND) mode = ZEF_STREAM_READ;
  if (path.empty()) return nullptr;
  std::FILE* file = ZEF_Stdio_open(path, how);
  if (!file) return nullptr;
  auto* stream = new (std::nothrow) ZEF_Stream;
  if (!stream) {
    std::fclose(file);
    return nullptr;
  }
  stream->mode = static_cast<std::uint8_t>(mode);
  stream->handle.reset(new (std::nothrow) FileHandle(file));
  if (!stream->handle) {
    std::fclose(file);
    delete stream;
    return nullptr;
  }
  return stream;
}

ZEF_Stream* ZEF_Stream_openMemory(void* data, std::uint32_t size, int mode) {
  std::unique_ptr<MemoryHandle> handle;
  if (data) {
    handle.reset(new (std::nothrow) MemoryHandle(static_cast<std::uint8_t*>(data), size));
  } else {
    auto* block = static_cast<std::uint8_t*>(std::malloc(MemoryHandle::kInitialCapacity));
    if (!block) return nullptr;
    // The memory is allocated first and handed over second, which is why the block is freed here
    // if the handle could not be made.
    handle = MemoryHandle::owning(block, MemoryHandle::kInitialCapacity);
    if (!handle) std::free(block);
  }
  if (!handle) return nullptr;
  return ZEF_Stream_openHandle(std::move(handle), mode);
}

// The handle is taken by value, so it is destroyed on return when the stream cannot be allocated.
// Callers never clean it up themselves.
ZEF_Stream* ZEF_Stream_openHandle(std::unique_ptr<ZEF_StreamHandle> handle, int mode) {
  if (!handle) return nullptr;
  auto* stream = new (std::nothrow) ZEF_Stream;
  if (!stream) return nullptr;
  stream->mode = static_cast<std::uint8_t>(mode);
  stream->handle = std::move(handle);
  return stream;
}

std::int32_t ZEF_Stream_read(ZEF_Stream* stream, void* buffer, std::int32_t n) {
  if (!stream || !stream->handle || !buffer || n <= 0) return -1;
  return stream->handle->read(buffer, n);
}

std::int32_t ZEF_Stream_write(ZEF_Stream* stream, const void* data, std::int32_t n) {
  if (!stream || !stream->handle || !data || n <= 0) return -1;
  return stream->handle->write(data, n);
}

std::int32_t ZEF_Stream_seek(ZEF_Stream* stream, std::int32_t offset) {
  if (!stream || !stream->handle || !stream->handle->hasSeek()) return 0;
  return stream->handle->seek(offset);
}

std::int32_t ZEF_Stream_tell(ZEF_Stream* stream) {
  if (!stream || !stream->handle || !stream->handle->hasTell()) return 0;
  return stream->handle->tell();
}

std::int32_t ZEF_Stream_size(ZEF_Stream* stream) {
  if (!stream || !stream->handle || !stream->handle->hasSize()) return 0;
  return stream->handle->size();
}

bool ZEF_Stream_readByte(ZEF_Stream* stream, std::uint8_t* byte) {
  if (!stream || !byte) return false;
  // Comparing with exactly 1 makes the 0 and the -1 that handles give at the end or on an error
  // both count as no byte.
  return readOne(stream, byte) == 1;
}

// Reads byte by byte up to and including a line feed. The result counts the bytes taken from the
// stream, not the text left: "ab \r\n" leaves "ab" and returns 5. An empty line gives 1 with an
// empty buffer, which sets it apart from the -1 at the end.
std::int32_t ZEF_Stream_readLine(char* buffer, ZEF_Stream* stream, std::int32_t capacity) {
  if (!buffer || capacity <= 0) return -1;
  std::memset(buffer, 0, static_cast<std::size_t>(capacity));
  if (!stream) return -1;
  std::int32_t stored = 0;
  bool sawLineFeed = false;
  // One place stays free for the terminator. A longer line is cut here, and its remainder is
  // delivered by the next call.
  while (stored < capacity - 1) {
    std::uint8_t byte = 0;
    if (!ZEF_Stream_readByte(stream, &byte)) break;
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') {
      sawLineFeed = true;
      break;
    }
  }
  if (stored == 0) return -1;
  // Trailing blanks are removed only when the line is complete; in a cut line they may belong to
  // the middle of the text.
  if (sawLineFeed) {
    for (std::int32_t i = stored - 1; i >= 0 && isLineBlank(buffer[i]); --i) buffer[i] = 0;
  }
  buffer[stored] = 0;
  return stored;
}

std::int32_t ZEF_Stream_printf(ZEF_Stream* stream, const char* format, ...) {
  if (!stream || !format) return -1;
  constexpr std::size_t kLocal = 8192;
  char local[kLocal];
  va_list args;
  va_start(args, format);
  va_list again;
  // The copy is needed for long texts, because the first vsnprintf, which also measures the
  // length, consumes args.
  va_copy(again, args);
  const int length = std::vsnprintf(local, kLocal, format, args);
  va_end(args);
  std::int32_t result = -1;
  if (length == 0) {
    // Nothing to write is not a failure.
    result = 0;
  } else if (length > 0 && static_cast<std::size_t>(length) < kLocal) {
    result = ZEF_Stream_write(stream, local, length);
  } else if (length > 0) {
    auto* big = static_cast<char*>(ZEF_Mem_alloc(static_cast<std::size_t>(length) + 1));
    if (big) {
      std::vsnprintf(big, static_cast<std::size_t>(length) + 1, format, again);
      result = ZEF_Stream_write(stream, big, length);
      ZEF_Mem_free(big);
    }
  }
  va_end(again);
  return result;
}

// The pointer holds only until the next write, as a growing buffer may move. Null is returned for
// streams that are not in memory.
std::uint8_t* ZEF_Stream_memoryData(ZEF_Stream* stream) {
  MemoryHandle* memory = memoryHandle(stream);
  return memory ? memory->data() : nullptr;
}

std::uint32_t ZEF_Stream_memoryCapacity(ZEF_Stream* stream) {
  MemoryHandle* memory = memoryHandle(stream);
  return memory ? memory->capacity() : 0;
}

void ZEF_Stream_release(ZEF_Stream* stream) {
  if (!stream) return;
  // The value before the decrement decides: only the caller that took the count from 1 to 0 goes
  // on to destroy the stream.
  const std::uint8_t previous = stream->useCount--;
  if (previous != 1) return;
  if ((stream->mode == ZEF_STREAM_WRITE || stream->mode == ZEF_STREAM_APPEND) && stream->handle &&
      stream->handle->hasFlush()) {
    // The result of the flush is not passed on. A caller that must know whether the data was
    // written uses ZEF_Stream_close.
    stream->handle->flush();
  }
  stream->handle.reset();
  delete stream;
}

bool ZEF_Stream_close(ZEF_Stream* stream) {
  if (!stream) return false;
  // Other users still hold the stream, so it stays open and only this use is given up. The true
  // returned here says nothing about the data having been written.
  if (stream->useCount != 1) {
    ZEF_Stream_release(stream);
    return true;
  }
  // finish must run before the handle is destroyed, because the destructor has no way to report a
  // failure.
  const bool ok = stream->handle && stream->handle->finish();
  stream->handle.reset();
  delete stream;
  return ok;
}

std::uint32_t ZEF_File_size(const std::filesystem::path& path) {
  if (path.empty()) return 0;
  std::FILE* file = ZEF_Stdio_open(path, "rb");
  if (!file) return 0;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  std::fclose(file);
  if (length < 0 || static_cast<unsigned long>(length) > std::numeric_limits<std::uint32_t>::max())
    return 0;
  return static_cast<std::uint32_t>(length);
}
