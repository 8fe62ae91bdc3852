/*
 * Tests one stream interface over memory, files and custom handles. The generic operations check
 * their arguments first and then pass the work to the handle, so a counting handle can show which
 * calls get through. Memory streams come in two kinds: one borrows the caller's buffer and keeps
 * its size, the other owns its storage and grows while it is written. Streams are counted by use,
 * and the last release flushes the writing modes before the handle goes. The kinds differ at the
 * end of data, where memory reads give 0 and file reads give -1.
 */
#include "zef_common/stream.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "zef_common/mem.h"

namespace fs = std::filesystem;

namespace {

// The shared temporary folder; write() stores a text file in it.
class TempDir : public testsupport::TempDir {
 public:
  fs::path write(const std::string& name, const std::string& bytes) const {
    return put(name, bytes);
  }
};

using testsupport::slurp;

// Records what the generic operations ask of a handle.
class RecordingHandle : public ZEF_StreamHandle {
 public:
  // The counters live in the test, because the stream owns the handle and destroys it on release,
  // before the counts are checked. A null reads pointer turns that count off.
  explicit RecordingHandle(int* flushes, int* reads = nullptr) : flushes_(flushes), reads_(reads) {}
  // Claims a flush in every mode, so whether one happens on release depends on the mode alone.
  bool hasFlush() const override { return true; }
  std::int32_t read(void*, std::int32_t) override {
    if (reads_) ++*reads_;
    return 0;
  }
  std::int32_t write(const void*, std::int32_t n) override { return n; }
  void flush() override { ++*flushes_; }

 private:
  int* flushes_;
  int* reads_;
};

}  // namespace

TEST(MemoryStream, BorrowedEmptyBuffer) {
  // A real address with size 0 borrows an empty buffer, unlike the null address used further down
  // to get a growing stream. The array has one element because C++ has no arrays of length zero.
  std::uint8_t none[1] = {};
  ZEF_StreamPtr s(ZEF_Stream_openMemory(none, 0, ZEF_STREAM_READ));
  ASSERT_TRUE(s);
  std::uint8_t buf[4];
  EXPECT_EQ(ZEF_Stream_read(s.get(), buf, 4), 0);
  EXPECT_EQ(s->handle->atEnd(), 1);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 0);
  EXPECT_EQ(ZEF_Stream_size(s.get()), 0);
  std::uint8_t byte = 0;
  EXPECT_FALSE(ZEF_Stream_readByte(s.get(), &byte));
}

TEST(MemoryStream, SeekToEndAllowedOnePastFails) {
  std::array<std::uint8_t, 8> data = {1, 2, 3, 4, 5, 6, 7, 8};
  ZEF_StreamPtr s(ZEF_Stream_openMemory(data.data(), data.size(), ZEF_STREAM_READ));
  EXPECT_EQ(ZEF_Stream_seek(s.get(), 3), 1);
  // The position may equal the size, which is the end, but not exceed it. The failed seeks to 9
  // and -1 leave it at 8.
  EXPECT_EQ(ZEF_Stream_seek(s.get(), 8), 1);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 8);
  EXPECT_EQ(ZEF_Stream_seek(s.get(), 9), 0);
  EXPECT_EQ(ZEF_Stream_seek(s.get(), -1), 0);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 8);
  ASSERT_EQ(ZEF_Stream_seek(s.get(), 6), 1);
  std::uint8_t buf[4] = {};
  // Only two of the four requested bytes remain after position 6, so the read comes back short,
  // and the next gives 0.
  EXPECT_EQ(ZEF_Stream_read(s.get(), buf, 4), 2);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 8);
  EXPECT_EQ(ZEF_Stream_read(s.get(), buf, 4), 0);
}

TEST(MemoryStream, BorrowedWriteNeverGrows) {
  std::array<std::uint8_t, 4> data = {};
  ZEF_StreamPtr s(ZEF_Stream_openMemory(data.data(), data.size(), ZEF_STREAM_READ));
  // A borrowed buffer takes writes even when opened for reading. Four of the six bytes fit and the
  // count says so; once it is full, a write stores nothing and returns 0.
  EXPECT_EQ(ZEF_Stream_write(s.get(), "abcdef", 6), 4);
  EXPECT_EQ(ZEF_Stream_write(s.get(), "g", 1), 0);
  EXPECT_EQ(std::memcmp(data.data(), "abcd", 4), 0);
  EXPECT_EQ(ZEF_Stream_memoryData(s.get()), data.data());
  EXPECT_EQ(ZEF_Stream_memoryCapacity(s.get()), 4u);
}

// The capacity starts at 1024 and doubles until the data fits. 1500 bytes need 2048; another 5000
// make 6500, which passes 4096 and ends at 8192.
TEST(MemoryStream, GrowableDoubles) {
  ZEF_StreamPtr s(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  ASSERT_TRUE(s);
  EXPECT_EQ(ZEF_Stream_memoryCapacity(s.get()), 1024u);
  std::vector<std::uint8_t> first(1500), second(5000);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(ZEF_Stream_write(s.get(), first.data(), 1500), 1500);
  EXPECT_EQ(ZEF_Stream_size(s.get()), 1500);
  EXPECT_EQ(ZEF_Stream_memoryCapacity(s.get()), 2048u);
  EXPECT_EQ(ZEF_Stream_write(s.get(), second.data(), 5000), 5000);
  EXPECT_EQ(ZEF_Stream_memoryCapacity(s.get()), 8192u);
  EXPECT_EQ(ZEF_Stream_size(s.get()), 6500);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 6500);

  // Fetched only after the last write, since growing can move the storage and leave an earlier
  // pointer dangling.
  const std::uint8_t* bytes = ZEF_Stream_memoryData(s.get());
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, first.data(), 1500), 0);
  EXPECT_EQ(std::memcmp(bytes + 1500, second.data(), 5000), 0);

  ASSERT_EQ(ZEF_Stream_seek(s.get(), 0), 1);
  // In a growing stream the size follows the position, so going back to 0 also discards what was
  // written.
  EXPECT_EQ(ZEF_Stream_size(s.get()), 0);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 0);
}

TEST(MemoryStream, HandOverToBorrowingReader) {
  ZEF_StreamPtr out(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  EXPECT_EQ(ZEF_Stream_printf(out.get(), "%s=%d\n", "count", 42), 9);
  // The reader borrows the writer's bytes without copying them, so the writer must live longer and
  // stay unwritten meanwhile. Being declared first, it is destroyed last.
  ZEF_StreamPtr in(ZEF_Stream_openMemory(ZEF_Stream_memoryData(out.get()),
                                         static_cast<std::uint32_t>(ZEF_Stream_size(out.get())),
                                         ZEF_STREAM_READ));
  char line[32];
  // The result counts the line feed although the text leaves it out: eight characters plus one.
  EXPECT_EQ(ZEF_Stream_readLine(line, in.get(), sizeof line), 9);
  EXPECT_STREQ(line, "count=42");
  EXPECT_EQ(ZEF_Stream_readLine(line, in.get(), sizeof line), -1);
}

TEST(Stream, PrintfLongerThanLocalBuffer) {
  ZEF_StreamPtr s(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  const std::string big(10000, 'q');
  EXPECT_EQ(ZEF_Stream_printf(s.get(), "<%s>", big.c_str()), 10002);
  ASSERT_EQ(ZEF_Stream_size(s.get()), 10002);
  const auto* bytes = reinterpret_cast<const char*>(ZEF_Stream_memoryData(s.get()));
  EXPECT_EQ(std::string(bytes, 10002), "<" + big + ">");
  EXPECT_EQ(ZEF_Stream_printf(nullptr, "x"), -1);
  // Formatting to nothing is a success with 0 bytes, whereas a direct write of 0 bytes is refused
  // with -1.
  EXPECT_EQ(ZEF_Stream_printf(s.get(), "%s", ""), 0);
}

TEST(Stream, GenericOperationsRejectMissingPieces) {
  int reads = 0, flushes = 0;
  ZEF_StreamPtr s(ZEF_Stream_openHandle(std::make_unique<RecordingHandle>(&flushes, &reads),
                                        ZEF_STREAM_SOCKET));
  ASSERT_TRUE(s);
  char buf[4];
  EXPECT_EQ(ZEF_Stream_read(s.get(), buf, 0), -1);
  EXPECT_EQ(ZEF_Stream_read(s.get(), nullptr, 4), -1);
  // Both bad calls were turned away before they reached the handle.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(ZEF_Stream_read(s.get(), buf, 4), 0);
  EXPECT_EQ(reads, 1);
  // Operations the kind lacks give the generic failure values.
  EXPECT_EQ(ZEF_Stream_seek(s.get(), 0), 0);
  EXPECT_EQ(ZEF_Stream_tell(s.get()), 0);
  EXPECT_EQ(ZEF_Stream_size(s.get()), 0);
  EXPECT_EQ(ZEF_Stream_memoryData(s.get()), nullptr);

  EXPECT_EQ(ZEF_Stream_read(nullptr, buf, 4), -1);
  EXPECT_EQ(ZEF_Stream_write(nullptr, buf, 4), -1);
  EXPECT_EQ(ZEF_Stream_write(s.get(), buf, 0), -1);
  EXPECT_EQ(ZEF_Stream_seek(nullptr, 0), 0);
  EXPECT_EQ(ZEF_Stream_tell(nullptr), 0);
  EXPECT_EQ(ZEF_Stream_size(nullptr), 0);
  EXPECT_FALSE(ZEF_Stream_readByte(nullptr, nullptr));
  EXPECT_EQ(ZEF_Stream_openHandle(nullptr, ZEF_STREAM_SOCKET), nullptr);
  ZEF_Stream_release(nullptr);
}

// The table gives the number of flushes expected from one release in each mode.
TEST(Stream, ReleaseFlushesOnlyWriteModes) {
  struct Case {
    int mode;
    int flushes;
  };
  for (const Case c : {Case{ZEF_STREAM_READ, 0}, Case{ZEF_STREAM_WRITE, 1},
                       Case{ZEF_STREAM_APPEND, 1}, Case{ZEF_STREAM_SOCKET, 0}}) {
    int flushes = 0;
    ZEF_Stream_release(ZEF_Stream_openHandle(std::make_unique<RecordingHandle>(&flushes), c.mode));
    EXPECT_EQ(flushes, c.flushes) << "mode " << c.mode;
  }
}

TEST(Stream, ReleaseHonoursUseCount) {
  int flushes = 0;
  // Mode 1 is one that flushes on release, so the counter also shows when the stream really ended.
  ZEF_Stream* s = ZEF_Stream_openHandle(std::make_unique<RecordingHandle>(&flushes), 1);
  s->useCount = 2;
  // The first release only lowers the count, so the stream may still be read below. The second one
  // destroys it, and after that s must not be used.
  ZEF_Stream_release(s);
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(s->useCount, 1);
  ZEF_Stream_release(s);
  EXPECT_EQ(flushes, 1);
}

// The capacity includes the terminator. The result of a call is the number of bytes consumed,
// including line ends and trimmed blanks, so it can be larger than the length of the text.
struct LineCase {
  const char* name;
  std::string input;
  int capacity;
  std::vector<std::pair<int, std::string>> calls;  // result and text of each call
};

class ReadLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, ConsumesAndTrims) {
  const LineCase& c = GetParam();
  // A copy, because the stream wants a writable buffer and the parameter is const. The stream only
  // borrows it, so it has to outlive the stream.
  std::string input = c.input;
  ZEF_StreamPtr s(ZEF_Stream_openMemory(input.data(), static_cast<std::uint32_t>(input.size()),
                                        ZEF_STREAM_READ));
  // One byte more than the stated capacity, filled with X as a guard.
  std::vector<char> buffer(static_cast<std::size_t>(c.capacity) + 1, 'X');
  for (std::size_t i = 0; i < c.calls.size(); ++i) {
    EXPECT_EQ(ZEF_Stream_readLine(buffer.data(), s.get(), c.capacity), c.calls[i].first)
        << "call " << i;
    EXPECT_EQ(std::string(buffer.data()), c.calls[i].second) << "call " << i;
    // Never past the capacity.
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.capacity)], 'X');
  }
}

// In CutLineNotTrimmed a capacity of 4 takes three bytes at a time: "abc", then "d  " with its
// blanks kept because the line feed was not reached, then the line feed alone as an empty text
// with result 1, then "z". A blank line thus gives a positive result, and only -1 means the end.
// With capacity 1 there is no room for any character, so the call gives -1 at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    ::testing::Values(
        LineCase{"CapacityOne", "ab\n", 1, {{-1, ""}, {-1, ""}}},
        LineCase{"CrLfThenUnterminated", "ab\r\ncd", 32, {{4, "ab"}, {2, "cd"}, {-1, ""}}},
        LineCase{"TrailingBlanksTrimmed", "abc \r\n", 32, {{6, "abc"}}},
        LineCase{"BlankLineIsNotEnd", "\r\nx\n", 32, {{2, ""}, {2, "x"}, {-1, ""}}},
        LineCase{"TabsAndSpacesBeforeLineFeed", "k\t \t\n", 32, {{5, "k"}}},
        LineCase{"LeadingBlanksKept", "  v\n", 32, {{4, "  v"}}},
        LineCase{"CutLineNotTrimmed", "abcd  \nz", 4, {{3, "abc"}, {3, "d  "}, {1, ""}, {1, "z"}}},
        LineCase{"UnterminatedNotTrimmed", "ab  ", 32, {{4, "ab  "}, {-1, ""}}},
        LineCase{"Empty", "", 8, {{-1, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, ReadLineNullArguments) {
  char buf[4] = {'a', 'b', 'c', 'd'};
  // Even without a stream the buffer becomes an empty string, so a caller that ignores the result
  // does not see old text. With capacity 0 there is no room even for that.
  EXPECT_EQ(ZEF_Stream_readLine(buf, nullptr, 4), -1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(ZEF_Stream_readLine(nullptr, nullptr, 4), -1);
  EXPECT_EQ(ZEF_Stream_readLine(buf, nullptr, 0), -1);
}

TEST(FileStream, WriteThenReadBack) {
  TempDir dir;
  const fs::path p = dir.path() / "out.bin";
  {
    // The inner scopes end the streams, which writes out buffered bytes before the file is read
    // back.
    ZEF_StreamPtr w(ZEF_Stream_openFile(p, ZEF_STREAM_WRITE));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mode, ZEF_STREAM_WRITE);
    EXPECT_EQ(ZEF_Stream_write(w.get(), "hello", 5), 5);
    EXPECT_EQ(ZEF_Stream_memoryData(w.get()), nullptr);
  }
  EXPECT_EQ(slurp(p), "hello");
  {
    ZEF_StreamPtr a(ZEF_Stream_openFile(p, ZEF_STREAM_APPEND));
    EXPECT_EQ(ZEF_Stream_printf(a.get(), " %d", 7), 2);
  }
  EXPECT_EQ(slurp(p), "hello 7");

  ZEF_StreamPtr r(ZEF_Stream_openFile(p, 42));  // an unknown mode reads
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, ZEF_STREAM_READ);
  EXPECT_EQ(ZEF_Stream_size(r.get()), 7);
  EXPECT_EQ(ZEF_Stream_tell(r.get()), 0);
  // "hello 7" has seven bytes, so offset 6 is its last one.
  EXPECT_EQ(ZEF_Stream_seek(r.get(), 6), 1);
  char c = 0;
  EXPECT_EQ(ZEF_Stream_read(r.get(), &c, 1), 1);
  EXPECT_EQ(c, '7');
  // End of file is -1 for files, unlike memory.
  EXPECT_EQ(ZEF_Stream_read(r.get(), &c, 1), -1);
  std::uint8_t byte = 0;
  EXPECT_FALSE(ZEF_Stream_readByte(r.get(), &byte));
  EXPECT_EQ(r->handle->atEnd(), 1);
  // Seeking must work again after a read has run into the end.
  EXPECT_EQ(ZEF_Stream_seek(r.get(), 1), 1);
  EXPECT_EQ(ZEF_Stream_tell(r.get()), 1);
  EXPECT_EQ(ZEF_Stream_size(r.get()), 7);
  EXPECT_EQ(ZEF_Stream_tell(r.get()), 1);  // size leaves the position alone
}

TEST(FileStream, WriteModeReleaseFlushesBeforeClose) {
  TempDir dir;
  const fs::path p = dir.path() / "flush.txt";
  ZEF_Stream* w = ZEF_Stream_openFile(p, ZEF_STREAM_WRITE);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ZEF_Stream_printf(w, "line %d\n", 1), 7);
  ZEF_Stream_release(w);
  EXPECT_EQ(slurp(p), "line 1\n");
}

TEST(FileStream, MissingFileGivesNull) {
  TempDir dir;
  EXPECT_EQ(ZEF_Stream_openFile(dir.path() / "absent", ZEF_STREAM_READ), nullptr);
  // Opening for writing creates a file but not the folder above it.
  EXPECT_EQ(ZEF_Stream_openFile(dir.path() / "no" / "dir", ZEF_STREAM_WRITE), nullptr);
  EXPECT_EQ(ZEF_Stream_openFile(fs::path(), ZEF_STREAM_READ), nullptr);
}

TEST(FileHelpers, Size) {
  TempDir dir;
  // The length is given because the data begins with a zero byte, where a plain C string would
  // end. The escape \xFF stops before the z, which is no hex digit.
  const fs::path full = dir.write("full.bin", std::string("\x00\x01\xFFzz", 5));
  const fs::path empty = dir.write("empty.bin", "");

  EXPECT_EQ(ZEF_File_size(full), 5u);
  EXPECT_EQ(ZEF_File_size(empty), 0u);
  // A missing file gives 0 just as an empty one does, so the size cannot tell whether a file
  // exists.
  EXPECT_EQ(ZEF_File_size(dir.path() / "absent"), 0u);
  EXPECT_EQ(ZEF_File_size(fs::path()), 0u);
}

TEST(StreamClose, ReportsBytesThatNeverReachedTheFile) {
  // A full disk: the write is buffered and succeeds; only the close can tell.
  ZEF_Stream* full = ZEF_Stream_openFile("/dev/full", ZEF_STREAM_WRITE);
  // /dev/full is a Linux device that opens normally but refuses written bytes with a "no space"
  // error.
  ASSERT_NE(full, nullptr);
  const std::string text(100, 'x');
  EXPECT_EQ(ZEF_Stream_write(full, text.data(), 100), 100);
  EXPECT_FALSE(ZEF_Stream_close(full));

  testsupport::TempDir dir;
  ZEF_Stream* file = ZEF_Stream_openFile(dir / "ok.bin", ZEF_STREAM_WRITE);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ZEF_Stream_write(file, text.data(), 100), 100);
  EXPECT_TRUE(ZEF_Stream_close(file));
  EXPECT_EQ(ZEF_File_size(dir / "ok.bin"), 100u);

  // Closing nothing counts as a failure, while a memory stream, with no file behind it, closes
  // successfully.
  EXPECT_FALSE(ZEF_Stream_close(nullptr));
  EXPECT_TRUE(ZEF_Stream_close(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE)));
}
