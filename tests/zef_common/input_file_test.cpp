// ZEF_InputFile_open and ZEF_Input_problem on real files of every kind: a
// regular file, a folder, missing names, a sparse file past 4 GiB whose size
// must not wrap, and what each system has besides (input_file_posix_test.cpp:
// links, a FIFO that must not block, a device, a socket, files the reader may
// not read; input_file_win32_test.cpp: a device name, a pipe, a file another
// program holds).
#include "zef_common/input_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include "input_cases.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

TEST(InputFile, EveryKindOfNameGetsItsReason) {
  TempDir dir;
  const auto regular = dir.put("file.bin", std::string("12345"));
  std::filesystem::create_directory(dir.path() / "folder");

  std::vector<InputCase> cases = {
      {regular, ZEF_InputProblem::none, ""},
      {dir.path() / "folder", ZEF_InputProblem::folder, "is a folder, not a file"},
      {dir.path() / "missing", ZEF_InputProblem::missing, "no such file"},
      {regular / "below", ZEF_InputProblem::notAFolder,
       "no such file (a part of its path is not a folder)"},
      {"", ZEF_InputProblem::missing, "no such file"},
  };
  for (InputCase& c : systemInputCases(dir, regular)) cases.push_back(std::move(c));
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Each on a thread with a time limit: a FIFO that blocked would hang here.
    auto future = std::async(std::launch::async, [&c] {
      return std::make_pair(ZEF_Input_problem(c.path), ZEF_InputFile_open(c.path));
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      releaseBlockedOpen(c.path);
      ADD_FAILURE() << "the open waited";
    }
    auto [problem, opened] = future.get();
    EXPECT_EQ(problem, c.problem);
    if (c.problem == ZEF_InputProblem::none) {
      ASSERT_TRUE(opened) << opened.error();
      EXPECT_EQ(opened->size, 5u);
      char text[8] = {};
      EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), text, 8), 5);
      EXPECT_STREQ(text, "12345");
      EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), text, 8), -1);
      EXPECT_EQ(ZEF_Stream_size(opened->stream.get()), 5);
      EXPECT_EQ(ZEF_Stream_seek(opened->stream.get(), 2), 1);
      EXPECT_EQ(ZEF_Stream_tell(opened->stream.get()), 2);
      EXPECT_EQ(ZEF_Stream_write(opened->stream.get(), "x", 1), -1);  // read-only
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), c.reason);
    }
  }
}

// The size comes in 64 bits: a sparse file past 4 GiB is that large, and the
// stream's 32-bit size says it has none rather than a wrapped one.
TEST(InputFile, SizesPast32BitsDoNotWrap) {
  TempDir dir;
  const auto big = dir.put("big.bin", std::string("head"));
  const std::uint64_t size = (std::uint64_t{1} << 32) + 4;
  std::error_code ec;
  std::filesystem::resize_file(big, size, ec);
  ASSERT_FALSE(ec) << ec.message();
  const auto opened = ZEF_InputFile_open(big);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->size, size);
  EXPECT_EQ(ZEF_Stream_size(opened->stream.get()), 0);
  char head[4] = {};
  EXPECT_EQ(ZEF_Stream_read(opened->stream.get(), head, 4), 4);
  // The plain file stream refuses the size too, instead of giving 4.
  ZEF_StreamPtr plain(ZEF_Stream_openFile(big, ZEF_STREAM_READ));
  ASSERT_TRUE(plain);
  EXPECT_EQ(ZEF_Stream_size(plain.get()), 0);
}

}  // namespace
