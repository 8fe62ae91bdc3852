// One stream object for every bulk read and write: files, memory buffers
// (borrowed, or owned and growing) and any other handle. Callers never look at the
// kind; each kind supplies the operations it has through ZEF_StreamHandle,
// and an operation a kind lacks gives the generic call's failure value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "zef_common/printf_format.h"

// Modes as the stream records them.
enum ZEF_StreamMode : std::uint8_t {
  ZEF_STREAM_READ = 0,
  ZEF_STREAM_WRITE = 1,
  ZEF_STREAM_APPEND = 2,
  ZEF_STREAM_SOCKET = 3,
};

// What is behind a stream. The destructor closes it. `has*` say which of
// the optional operations the kind supplies.
class ZEF_StreamHandle {
 public:
  virtual ~ZEF_StreamHandle() = default;
  virtual bool hasSeek() const { return false; }
  virtual bool hasTell() const { return false; }
  virtual bool hasSize() const { return false; }
  virtual bool hasFlush() const { return false; }
  virtual bool hasAtEnd() const { return false; }
  virtual std::int32_t seek(std::int32_t /*offset*/) { return 0; }
  virtual std::int32_t tell() { return 0; }
  // Count read, or the kind's end/error value (file: -1, memory: 0, socket: 0 closed / -1 error).
  virtual std::int32_t read(void* buffer, std::int32_t n) = 0;
  virtual std::int32_t write(const void* data, std::int32_t n) = 0;
  virtual std::int32_t size() { return 0; }
  virtual void flush() {}
  virtual std::int32_t atEnd() { return 0; }
  // Pushes out what is buffered and closes; false when any written byte was
  // lost on the way (a full disk shows up here, not in the writes).
  virtual bool finish() {
    flush();
    return true;
  }
};

struct ZEF_Stream {
  std::uint8_t useCount = 1;
  std::uint8_t mode = ZEF_STREAM_READ;
  std::unique_ptr<ZEF_StreamHandle> handle;  // null when a file could not be opened
};

// Creation: a new stream with use count 1, or null.
ZEF_Stream* ZEF_Stream_openFile(const std::filesystem::path& path, int mode);
// data non-null: read and write the caller's bytes in place (never grown);
// data null: an owned buffer of 1024 bytes that doubles as it is written.
ZEF_Stream* ZEF_Stream_openMemory(void* data, std::uint32_t size, int mode);
// Wraps any handle (mode 3 marks one that moves bytes over a connection).
ZEF_Stream* ZEF_Stream_openHandle(std::unique_ptr<ZEF_StreamHandle> handle, int mode);

std::int32_t ZEF_Stream_read(ZEF_Stream* stream, void* buffer, std::int32_t n);
std::int32_t ZEF_Stream_write(ZEF_Stream* stream, const void* data, std::int32_t n);
std::int32_t ZEF_Stream_seek(ZEF_Stream* stream, std::int32_t offset);
std::int32_t ZEF_Stream_tell(ZEF_Stream* stream);
std::int32_t ZEF_Stream_size(ZEF_Stream* stream);
bool ZEF_Stream_readByte(ZEF_Stream* stream, std::uint8_t* byte);
// Bytes consumed (line feed included), or -1 when none could be read.
std::int32_t ZEF_Stream_readLine(char* buffer, ZEF_Stream* stream, std::int32_t capacity);
std::int32_t ZEF_Stream_printf(ZEF_Stream* stream, const char* format, ...) ZEF_PRINTF_FORMAT(2, 3);
// The start of a memory stream's bytes (valid until release); null for other kinds.
std::uint8_t* ZEF_Stream_memoryData(ZEF_Stream* stream);
// Bytes a memory stream can hold before it must grow (end - start); 0 for other kinds.
std::uint32_t ZEF_Stream_memoryCapacity(ZEF_Stream* stream);
void ZEF_Stream_release(ZEF_Stream* stream);
// Releases the stream like ZEF_Stream_release and says whether everything
// written reached its target. A null stream gives false.
bool ZEF_Stream_close(ZEF_Stream* stream);

// RAII owner for code that wants one.
struct ZEF_StreamRelease {
  void operator()(ZEF_Stream* s) const { ZEF_Stream_release(s); }
};
using ZEF_StreamPtr = std::unique_ptr<ZEF_Stream, ZEF_StreamRelease>;

// Whole-file helpers.
std::uint32_t ZEF_File_size(const std::filesystem::path& path);
