// ZEF_Package_open on what a user may name as the package: files larger
// than a package can be (sparse, so no disk is spent), a FIFO that must not
// hold up the open, folders, devices and missing files, each with its reason.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "package/builder/trailer_writer.h"
#include "package/package.h"
#include "sections_fixture.h"
#include "support/platform.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace sections_test;
using zef::package::Section;

// A file of `size` bytes, holes except for `head` at its start and `tail`
// at its end.
void sparseFile(const std::filesystem::path& file, std::uint64_t size, const Bytes& head,
                const Bytes& tail) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.close();
  std::error_code ec;
  std::filesystem::resize_file(file, size - tail.size(), ec);
  ASSERT_FALSE(ec) << ec.message();
  std::ofstream end(file, std::ios::binary | std::ios::app);
  end.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  end.close();
  ASSERT_EQ(std::filesystem::file_size(file), size);
}

Bytes trailerWithRadarMute() {
  TrailerContent t;
  t.locators[ZEF_Section_number(Section::radarMute) - 1] = {0, 64};
  return ZEF_Builder_writeTrailer(t);
}

// A package file is taken up to the largest size the reader reaches, and no
// larger: not a byte more, and not a file past 4 GiB whose size modulo 2^32
// is a small package's (that one once loaded as the package at its start).
TEST(PackageOpen, FilesLargerThanAPackageCanBeAreRefused) {
  TempDir dir;
  const Bytes section = pattern(64, 7);
  const Bytes trailer = trailerWithRadarMute();

  const auto largest = dir.path() / "largest.kpx";
  sparseFile(largest, kZEF_PackageMaxFileSize, section, trailer);
  {
    const auto opened = ZEF_Package_open(largest);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)->radarMute.data, section);
  }
  std::filesystem::remove(largest);

  const auto oneMore = dir.path() / "one-more.kpx";
  sparseFile(oneMore, kZEF_PackageMaxFileSize + 1, section, trailer);
  {
    const auto opened = ZEF_Package_open(oneMore);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "is 2147483648 bytes, more than a package can hold (at most 2147483647)");
  }
  std::filesystem::remove(oneMore);

  Bytes small = section;
  append(small, trailer);
  const auto wrapped = dir.path() / "wrapped.kpx";
  const std::uint64_t wrappedSize = (std::uint64_t{1} << 32) + small.size();
  sparseFile(wrapped, wrappedSize, small, {});
  EXPECT_TRUE(loadBytes(small));  // what the first bytes hold is a package
  const auto opened = ZEF_Package_open(wrapped);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "is " + std::to_string(wrappedSize) +
                                " bytes, more than a package can hold (at most 2147483647)");
  EXPECT_FALSE(ZEF_Package_load(wrapped));
}

// Opened on a thread, with a time limit: a hang shows as a failure, and the
// open is then released by a writer so that the test can end.
ZEF_Result<PackagePtr> openWithin(const std::filesystem::path& path, bool* hung) {
  auto future = std::async(std::launch::async, [path] { return ZEF_Package_open(path); });
  *hung = future.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
#if !defined(_WIN32)
  if (*hung) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
#endif
  return future.get();
}

TEST(PackageOpen, WhatIsNotARegularFileIsRefusedWithItsReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.kpx");
  const auto file = dir.put("file", std::string("x"));

  struct Case {
    std::filesystem::path path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {dir.path() / "folder.kpx", "is a folder, not a file"},
      {dir.path() / "missing.kpx", "no such file"},
      {file / "below", "no such file (a part of its path is not a folder)"},
      {dir.put("empty.kpx", std::string()), "is empty, not a package"},
      {dir.put("junk.kpx", std::string(4000, 'x')), "not a package (no valid trailer)"},
  };
#if defined(_WIN32)
  // A device's name in any folder is the device.
  cases.push_back({dir.path() / "NUL", "is a device, not a file"});
#else
  const auto fifo = dir.path() / "pipe.kpx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto dangling = dir.path() / "dangling.kpx";
  std::filesystem::create_symlink(dir.path() / "gone", dangling);
  cases.push_back({fifo, "is a FIFO (named pipe), not a file"});
  cases.push_back({"/dev/null", "is a device, not a file"});
  cases.push_back({dangling, "no such file"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    bool hung = false;
    const auto opened = openWithin(c.path, &hung);
    EXPECT_FALSE(hung);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.reason);
  }
}

// A link to a package is the package.
TEST(PackageOpen, ALinkToAPackageIsFollowed) {
  TARNLO_SKIP_WITHOUT_SYMLINKS();
  TempDir dir;
  KpxContent c;
  c.sections[Section::radarMute] = pattern(8, 1);
  const auto real = dir.put("real.kpx", buildKpx(c));
  const auto link = dir.path() / "link.kpx";
  std::filesystem::create_symlink(real, link);
  const auto opened = ZEF_Package_open(link);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)->radarMute.data, pattern(8, 1));
}

}  // namespace
