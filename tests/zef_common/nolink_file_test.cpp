// Files opened without following a link at their name: whatever is at the
// name, reading and creating either work on a plain file or are refused with
// the reason, and nothing a link points at is touched.
#include "zef_common/nolink_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/platform.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::slurp;
using testsupport::TempDir;

// What is put at the name before each open. The dangling link matters for create: an open that
// followed it would make the file it points at.
enum class Kind { plain, linkToFile, danglingLink, fifo, folder, missing };

// One row for each kind. Reading and creating differ only for a missing name, which create is
// meant to fill.
struct Case {
  Kind kind;
  ZEF_NoLinkError read;    // what openRead gives
  ZEF_NoLinkError create;  // what create gives
};

TEST(NoLinkFile, WhateverIsAtTheNameAPlainFileOrTheReasonComesBack) {
  const Case cases[] = {
      {Kind::plain, ZEF_NoLinkError::none, ZEF_NoLinkError::none},
      {Kind::linkToFile, ZEF_NoLinkError::link, ZEF_NoLinkError::link},
      {Kind::danglingLink, ZEF_NoLinkError::link, ZEF_NoLinkError::link},
      {Kind::fifo, ZEF_NoLinkError::notRegular, ZEF_NoLinkError::notRegular},
      {Kind::folder, ZEF_NoLinkError::notRegular, ZEF_NoLinkError::notRegular},
      {Kind::missing, ZEF_NoLinkError::missing, ZEF_NoLinkError::none},
  };
  for (const Case& c : cases) {
    // Windows gives a test no symbolic links and keeps its pipes out of folders.
    if (testsupport::kWindows && c.kind != Kind::plain && c.kind != Kind::folder &&
        c.kind != Kind::missing) {
      continue;
    }
    TempDir dir;
    const fs::path target = dir.put("outside.dat", "keep me");
    const fs::path name = dir / "temp.bin";
    const auto make = [&] {
      std::error_code ec;
      fs::remove_all(name, ec);
      switch (c.kind) {
        case Kind::plain:
          dir.put("temp.bin", "old");
          break;
        case Kind::linkToFile:
          fs::create_symlink(target, name);
          break;
        case Kind::danglingLink:
          fs::create_symlink(dir / "created-through-link", name);
          break;
        case Kind::fifo:
#if !defined(_WIN32)
          ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
#endif
          break;
        case Kind::folder:
          fs::create_directory(name);
          break;
        case Kind::missing:
          break;
      }
    };
    const int kind = static_cast<int>(c.kind);

    make();
    ZEF_NoLinkError why = ZEF_NoLinkError::failed;
    // A FIFO would hold a blocking open up for good; this returns at once.
    ZEF_NoLinkFile reading = ZEF_NoLinkFile::openRead(name, &why);
    EXPECT_EQ(why, c.read) << kind;
    EXPECT_EQ(reading.isOpen(), c.read == ZEF_NoLinkError::none) << kind;

    make();
    ZEF_NoLinkFile writing = ZEF_NoLinkFile::create(name, &why);
    EXPECT_EQ(why, c.create) << kind;
    if (writing.isOpen()) {
      EXPECT_TRUE(writing.writeAll("new", 3));
      EXPECT_TRUE(writing.close());
      EXPECT_EQ(slurp(name), "new") << kind;
    }
    // What a link points at is never written or made.
    EXPECT_EQ(slurp(target), "keep me") << kind;
    EXPECT_FALSE(fs::exists(dir / "created-through-link")) << kind;
  }
}

TEST(NoLinkFile, TheReasonNamesTheFileByItsName) {
  // Only the last part of the path enters the message; the folders are left out.
  EXPECT_EQ(ZEF_NoLink_describe(ZEF_NoLinkError::link, "/media/x/temp.bin"),
            "temp.bin is a link: refused");
  EXPECT_EQ(ZEF_NoLink_describe(ZEF_NoLinkError::notRegular, "/media/x/set.dat"),
            "set.dat is not a plain file: refused");
}

TEST(NoLinkFile, WrittenBytesReadBackFromTheMediumAndTheHeadHelpers) {
  TempDir dir;
  const fs::path file = dir / "voice.dat";
  std::string text(100000, 'v');
  {
    ZEF_NoLinkFile out = ZEF_NoLinkFile::create(file);
    ASSERT_TRUE(out.writeAll(text.data(), text.size()));
    EXPECT_TRUE(out.syncAndDropCache());
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(out.close());
    EXPECT_FALSE(out.close());  // closed already
  }
  ZEF_NoLinkFile in = ZEF_NoLinkFile::openRead(file);
  const auto first = in.read(10);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 10u);
  const auto rest = in.read(1 << 20);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->size(), text.size() - 10);

  EXPECT_EQ(ZEF_NoLink_readHead(file, 4)->size(), 4u);
  EXPECT_EQ(ZEF_NoLink_isFile(file), 1);
  EXPECT_EQ(ZEF_NoLink_isFile(dir.path()), 0);
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  fs::create_symlink(file, dir / "link");
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  EXPECT_FALSE(ZEF_NoLink_readHead(dir / "link", 4, &why));
  EXPECT_EQ(why, ZEF_NoLinkError::link);
  EXPECT_EQ(ZEF_NoLink_isFile(dir / "link"), 0);
}

// Windows reserves "NUL", "CON", "COM1" and the like in every folder: a drive file of such a
// name is the device, and no plain file.
TEST(NoLinkFile, AReservedDeviceNameIsNoPlainFile) {
  if (!testsupport::kWindows) GTEST_SKIP() << "only Windows reserves device names in folders";
  TempDir dir;
  for (const char* name : {"NUL", "con", "COM1"}) {
    ZEF_NoLinkError why = ZEF_NoLinkError::none;
    EXPECT_FALSE(ZEF_NoLinkFile::openRead(dir / name, &why).isOpen()) << name;
    // A device that opens is told as one; one the system will not open here, as unopenable.
    EXPECT_TRUE(why == ZEF_NoLinkError::notRegular || why == ZEF_NoLinkError::failed) << name;
    EXPECT_FALSE(ZEF_NoLinkFile::create(dir / name, &why).isOpen()) << name;
    EXPECT_NE(why, ZEF_NoLinkError::none) << name;
  }
}

}  // namespace
