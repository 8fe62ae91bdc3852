// Files worked on in place: what is at the name decides whether they open
// (never waiting on a FIFO), bytes go and come back at their offsets, and
// the rename into place never replaces what another made meanwhile.
#include "zef_common/positional_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;
using testsupport::TempDir;

enum class Kind { plain, fifo, folder, missing };

TEST(PositionalFile, WhatIsAtTheNameDecidesWhetherItOpens) {
  struct Case {
    Kind kind;
    bool opensExisting;
    bool createsNew;
    const char* reason;  // part of the refusal of openExisting
  };
  const Case cases[] = {
      {Kind::plain, true, false, ""},
      {Kind::fifo, false, false, "is not a regular file"},
      {Kind::folder, false, false, "cannot be opened"},
      {Kind::missing, false, true, "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    if (testsupport::kWindows && c.kind == Kind::fifo) continue;  // no pipe lives in a folder
    TempDir dir;
    const fs::path name = dir / "image";
    if (c.kind == Kind::plain) dir.put("image", "bytes");
#if !defined(_WIN32)
    if (c.kind == Kind::fifo) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
#endif
    if (c.kind == Kind::folder) fs::create_directory(name);
    const auto existing = ZEF_PositionalFile::openExisting(name);
    EXPECT_EQ(static_cast<bool>(existing), c.opensExisting);
    if (!existing) {
      EXPECT_NE(existing.error().find(c.reason), std::string::npos) << existing.error();
    }
    EXPECT_EQ(static_cast<bool>(ZEF_PositionalFile::createNew(name)), c.createsNew);
  }
}

TEST(PositionalFile, BytesGoAndComeBackAtTheirOffsets) {
  TempDir dir;
  auto made = ZEF_PositionalFile::createNew(dir / "image");
  ASSERT_TRUE(made) << made.error();
  ZEF_PositionalFile file = std::move(*made);
  const std::vector<std::uint8_t> head{1, 2, 3, 4}, far{9, 8};
  ASSERT_TRUE(file.writeAt(0, head));
  ASSERT_TRUE(file.writeAt(10, far));  // past the end: the gap reads as zeros
  EXPECT_EQ(file.size(), 12u);
  std::vector<std::uint8_t> back(6);
  ASSERT_TRUE(file.readAt(2, back));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{3, 4, 0, 0, 0, 0}));
  EXPECT_FALSE(file.readAt(8, back));  // reaches past the end
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.writeAt(0, head));
  EXPECT_EQ(slurp(dir / "image"), std::string("\x01\x02\x03\x04\0\0\0\0\0\0\x09\x08", 12));
}

TEST(PositionalFile, TheRenameIntoPlaceNeverReplaces) {
  TempDir dir;
  const fs::path from = dir.put("part", "new"), to = dir / "image";
  EXPECT_EQ(ZEF_File_renameNoReplace(dir / "absent", to), ZEF_RenameOutcome::failed);
  dir.put("image", "theirs");
  EXPECT_EQ(ZEF_File_renameNoReplace(from, to), ZEF_RenameOutcome::exists);
  EXPECT_EQ(slurp(to), "theirs");
  EXPECT_EQ(slurp(from), "new");
  fs::remove(to);
  EXPECT_EQ(ZEF_File_renameNoReplace(from, to), ZEF_RenameOutcome::done);
  EXPECT_EQ(slurp(to), "new");
  EXPECT_FALSE(fs::exists(from));
}

// The lock keeps out another holder until it lets go, and only holders: a
// reader and a writer that take no lock are not held up.
TEST(PositionalFile, TheLockHoldsOffOtherHoldersOnly) {
  TempDir dir;
  auto first = ZEF_PositionalFile::createNew(dir / "image");
  ASSERT_TRUE(first) << first.error();
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  ASSERT_TRUE(first->writeAt(0, bytes));
  auto second = ZEF_PositionalFile::openExisting(dir / "image");
  ASSERT_TRUE(second) << second.error();

  ASSERT_TRUE(first->lockExclusive());
  std::vector<std::uint8_t> read(4);
  EXPECT_TRUE(second->readAt(0, read));
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(second->writeAt(4, bytes));

  std::atomic<bool> locked{false};
  std::thread other([&] {
    locked = second->lockExclusive();
    second->unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(locked.load()) << "the second holder waits";
  EXPECT_TRUE(first->unlock());
  other.join();
  EXPECT_TRUE(locked.load());
}

}  // namespace
