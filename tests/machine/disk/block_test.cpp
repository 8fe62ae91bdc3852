/*
 * Checks the 512-byte frames through which a disk machine sends memory blocks and its apply
 * command. The fixture opens a machine on a temporary drive whose backend copies each file's bytes
 * as it is reported closed; a test then calls the machine, and frames() cuts those copies into
 * frames to compare. The copies matter because each command file has the same name, so the drive
 * itself cannot show the earlier ones. The last test builds a frame directly, without a machine.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "disk_fixture.h"
#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_machine.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"

using disktest::ListedBackend;
using disktest::TempDir;

namespace {

using Frame = std::span<const std::uint8_t>;

struct BlockFixture : ::testing::Test {
  TempDir tmp;
  std::shared_ptr<ListedBackend> backend = std::make_shared<ListedBackend>();
  ZEF_Progress progress;
  std::shared_ptr<ZEF_MachineDisk> machine;

  void SetUp() override {
    progress.total = 0xFFFFFFFFu;  // counts without reporting
    ZEF_DiskMachineDeps deps;
    deps.backend = backend;
    deps.stagingFolder = tmp / "staging";
    std::filesystem::create_directory(tmp / "staging");
    std::filesystem::create_directory(tmp / "drive");
    machine = std::make_shared<ZEF_MachineDisk>(&progress, deps);
    ASSERT_TRUE(machine->open(tmp / "drive", 0));
    // Drops whatever opening the machine left behind, so that frames() returns just what the call
    // under test sent.
    backend->closed.clear();
  }

  // Every frame the machine left in "temp.bin", file by file.
  std::vector<std::vector<std::vector<std::uint8_t>>> frames() const {
    std::vector<std::vector<std::vector<std::uint8_t>>> files;
    for (const auto& [path, bytes] : backend->closed) {
      EXPECT_EQ(path.filename(), "temp.bin");
      EXPECT_EQ(bytes.size() % ZEF_DiskFrame::kSize, 0u);
      auto& file = files.emplace_back();
      // A tail shorter than a frame is left out of the result; the size check above is what
      // reports it.
      for (std::size_t at = 0; at + ZEF_DiskFrame::kSize <= bytes.size();
           at += ZEF_DiskFrame::kSize) {
        file.emplace_back(bytes.begin() + at, bytes.begin() + at + ZEF_DiskFrame::kSize);
      }
    }
    return files;
  }
};

bool checkOk(const std::vector<std::uint8_t>& frame) {
  return ZEF_DiskFrame_checkOk(std::span<const std::uint8_t, 512>(frame.data(), 512));
}

TEST_F(BlockFixture, SendsBeginDataAndEndFramesWithTheirChecks) {
  std::vector<std::uint8_t> data(1021);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  ASSERT_TRUE(machine->writeBlock(0x12345, data, true));

  const auto files = frames();
  ASSERT_EQ(files.size(), 1u);
  const auto& f = files[0];
  // 1021 bytes split as 510 + 510 + 1: three data frames between the begin and the end frame.
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0][0], 0x7D);
  EXPECT_EQ(zef::bytes::loadBe32(&f[0][1]), 0x12345u);
  EXPECT_EQ(zef::bytes::loadBe32(&f[0][5]), 1021u);
  std::size_t offset = 0;
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(f[i][0], 0x7E);
    const std::size_t n = i < 3 ? 510 : 1;
    EXPECT_TRUE(std::equal(data.begin() + offset, data.begin() + offset + n, f[i].begin() + 1));
    // The last data frame carries one byte, so its bytes 2 to 510 must be zero and not left over
    // from the frame before; byte 511 is the check.
    EXPECT_TRUE(
        std::all_of(f[i].begin() + 1 + n, f[i].begin() + 511, [](auto b) { return b == 0; }));
    offset += n;
  }
  // The end frame carries the XOR of the block's data alone, without command bytes or padding.
  const std::uint8_t xorAll = std::accumulate(
      data.begin(), data.end(), std::uint8_t{0},
      [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); });
  EXPECT_EQ(f[4][0], 0x7F);
  EXPECT_EQ(f[4][1], xorAll);
  for (const auto& frame : f) EXPECT_TRUE(checkOk(frame));
  EXPECT_EQ(progress.done, 5u * 512);
}

TEST_F(BlockFixture, MakesTheCommandFileAnewAfterEvery20KiBOfData) {
  const std::vector<std::uint8_t> data(50000, 0x5A);
  ASSERT_TRUE(machine->writeBlock(0, data, false));
  const auto files = frames();
  // 99 data frames: a new file after frames 41 and 82 (each past 20480 bytes).
  ASSERT_EQ(files.size(), 3u);
  // 40 data frames carry 20400 bytes, still under 20480; the 41st brings 20910 and closes the
  // file. The begin frame adds to the file's length but not to that count.
  EXPECT_EQ(files[0].size(), 1u + 41);
  EXPECT_EQ(files[1].size(), 41u);
  EXPECT_EQ(files[2].size(), 17u + 1);
  EXPECT_EQ(files[0].front()[0], 0x7D);
  EXPECT_EQ(files[2].back()[0], 0x7F);
  for (const auto& file : files) EXPECT_LE(file.size() * 512, 20480u + 2 * 512);
}

TEST_F(BlockFixture, AnEmptyBlockIsABeginAndAnEnd) {
  ASSERT_TRUE(machine->writeBlock(0x1000, {}, false));
  const auto files = frames();
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].size(), 2u);
  // The XOR over no data is 0.
  EXPECT_EQ(files[0][1][1], 0);
}

TEST_F(BlockFixture, ApplyIsOneFrameCarryingTheGuard) {
  ASSERT_TRUE(machine->apply());
  const auto files = frames();
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].size(), 1u);
  const auto& frame = files[0][0];
  EXPECT_EQ(frame[0], 0x7A);
  EXPECT_TRUE(std::equal(zef_settings::kDiskGuard.begin(), zef_settings::kDiskGuard.end(),
                         frame.begin() + 1));
  EXPECT_TRUE(checkOk(frame));
}

TEST_F(BlockFixture, FailsWhenTheCommandFileCannotBeMade) {
  // With its folder gone, the command file has nowhere to be created.
  std::filesystem::remove_all(tmp / "drive");
  EXPECT_FALSE(machine->writeBlock(0, std::vector<std::uint8_t>(10), false));
  EXPECT_FALSE(machine->apply());
}

TEST(DiskFrame, TakesAtMost510PayloadBytesAndAccumulatesThem) {
  std::array<std::uint8_t, 512> frame;
  const std::vector<std::uint8_t> payload(600, 0x11);
  std::uint8_t acc = 0x01;
  EXPECT_EQ(ZEF_DiskFrame_build(frame, 0x7E, payload, &acc), 510u);
  EXPECT_EQ(acc, 0x01);  // 510 equal bytes XOR to 0
  // The equal payload bytes cancel out in the frame's check too, which leaves the command byte.
  EXPECT_EQ(frame[511], 0x7E);
  EXPECT_TRUE(ZEF_DiskFrame_checkOk(frame));
  // One flipped payload bit must be enough to break the check.
  frame[200] ^= 1;
  EXPECT_FALSE(ZEF_DiskFrame_checkOk(frame));
}

}  // namespace
