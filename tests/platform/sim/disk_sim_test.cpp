/*
 * Exercises the simulated disk device from its option text to the memory, files and log it leaves
 * behind. A transfer test builds 512-byte frames, writes them to a command file on the drive and
 * then reports that file closed, which is when the simulator takes them. A 0x7D frame opens a
 * block, 0x7E frames fill it and a 0x7F frame ends it with the XOR of its data; a 0x7C frame with
 * the guard puts the device in its loader. An image file outlives the simulator object, so some
 * tests open another one on the same image.
 */
#include <gtest/gtest.h>

#include "machine/device_records.h"
#include "machine/disk/disk_frame.h"
#include "machine/disk/sim_fixture.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/disk_sim_options.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using disktest::readFile;
using disktest::readLines;
using disktest::SimFixture;
using disktest::writeFile;

namespace {

struct OptionCase {
  std::string text;
  bool valid;
};

class SimDiskOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(SimDiskOptions, AcceptsWhatTheCommandLineMayGive) {
  const ZEF_Result<ZEF_SimDiskOptions> options = ZEF_SimDisk_parseOptions(GetParam().text);
  // error() is read on success too, where the last check expects it to be empty.
  EXPECT_EQ(options.has_value(), GetParam().valid) << options.error();
  // A refusal always says why.
  EXPECT_EQ(options.error().empty(), GetParam().valid);
}

// The refused texts each break one rule: a missing folder, another scheme, an unknown mode or key,
// a repeated key, a key with no value, and a model that is not four characters without a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimDiskOptions,
    ::testing::Values(OptionCase{"sim-disk:/tmp/d", true},
                      OptionCase{"sim-disk:/tmp/d,vendor=4a4c2020,mode=file", true},
                      OptionCase{"sim-disk:/tmp/d,mode=command,memory=m.bin,log=l.jsonl", true},
                      OptionCase{"sim-disk:", false}, OptionCase{"sim-hid:/tmp/d", false},
                      OptionCase{"sim-disk:/tmp/d,mode=flash", false},
                      OptionCase{"sim-disk:/tmp/d,vendor=a,vendor=b", false},
                      OptionCase{"sim-disk:/tmp/d,memory=", false},
                      OptionCase{"sim-disk:/tmp/d,colour=red", false},
                      OptionCase{"sim-disk:/tmp/d,vendor", false},
                      OptionCase{"sim-disk:/tmp/d,model=JL01", true},
                      OptionCase{"sim-disk:/tmp/d,model=JL0", false},
                      OptionCase{"sim-disk:/tmp/d,model=JL012", false},
                      OptionCase{"sim-disk:/tmp/d,model=J L1", false}));

TEST(SimDiskOptionsValues, DefaultToACommandModeJieliDevice) {
  // Only the folder is given, so vendor and mode are the defaults here; the second text overrides
  // both.
  const auto options = ZEF_SimDisk_parseOptions("sim-disk:/x");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->folder, "/x");
  EXPECT_EQ(options->vendor, "JL  DEVI");
  EXPECT_TRUE(options->commandMode);
  const auto other = ZEF_SimDisk_parseOptions("sim-disk:/x,vendor=qorvAB12,mode=file");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->vendor, "qorvAB12");
  EXPECT_FALSE(other->commandMode);
}

using SimDisk = SimFixture;

// Returns one frame as bytes that a test can join to others or spoil before sending. A data frame
// holds up to 510 payload bytes, and its last byte, index 511, is a check byte.
std::vector<std::uint8_t> frame(std::uint8_t command, std::vector<std::uint8_t> payload) {
  std::array<std::uint8_t, 512> f;
  ZEF_DiskFrame_build(f, command, payload, nullptr);
  return {f.begin(), f.end()};
}

// Opens a block: address and length go big-endian into eight bytes, so begin(0x2000, 3) carries 00
// 00 20 00 00 00 00 03.
std::vector<std::uint8_t> begin(std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> p(8);
  zef::bytes::storeBe32(p.data(), address);
  zef::bytes::storeBe32(p.data() + 4, length);
  return frame(0x7D, p);
}

// Plays the host's side of one command file: the frames are joined, written in one go and only
// then reported closed. The report must come last, because the backend is given just the path and
// finds the frames in the file.
void closeWith(ZEF_SimDriveBackend& backend, const std::filesystem::path& file,
               const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<std::uint8_t> bytes;
  for (const auto& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
  writeFile(file, bytes);
  backend.fileClosed(file);
}

TEST_F(SimDisk, KeepsOnlyBlocksWhoseChecksFit) {
  makeDevice(true);
  // 1 ^ 2 ^ 3 is 0, so a closing frame of 0 fits the first block and one of 9 does not.
  const auto tempBin = drive() / "temp.bin";
  // Right: stored.
  closeWith(*backend, tempBin, {begin(0x2000, 3), frame(0x7E, {1, 2, 3}), frame(0x7F, {0})});
  EXPECT_EQ(memoryAt(0x2000, 3), (std::vector<std::uint8_t>{1, 2, 3}));
  // A wrong closing XOR, a spoiled check byte, a short block, one past the memory.
  closeWith(*backend, tempBin, {begin(0x3000, 3), frame(0x7E, {1, 2, 3}), frame(0x7F, {9})});
  auto spoiled = frame(0x7E, {1, 2, 3});
  // Only the check byte changes; payload and closing XOR stay right, so nothing but the frame's
  // own check can refuse this block.
  spoiled[511] ^= 0x40;
  closeWith(*backend, tempBin, {begin(0x3000, 3), spoiled, frame(0x7F, {0})});
  // Data frames are taken whole up to the length: short is a block missing a frame.
  closeWith(*backend, tempBin, {begin(0x3000, 600), frame(0x7E, {1, 2, 3}), frame(0x7F, {0})});
  // 0xFFFFFFFE + 3 wraps to 1 in 32 bits, so a bounds test on the wrapped sum would let this block
  // through.
  closeWith(*backend, tempBin, {begin(0xFFFFFFFE, 3), frame(0x7E, {1, 2, 3}), frame(0x7F, {0})});
  // Erased memory reads 0xFF, so this shows that a refused block leaves nothing behind, not even
  // data from frames that were good by themselves.
  EXPECT_EQ(memoryAt(0x3000, 4), std::vector<std::uint8_t>(4, 0xFF));
  const auto lines = readLines(log());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], R"({"cmd": "block", "address": 8192, "length": 3, "xorOk": true})");
  // Each refusal is logged with xorOk false, also where something other than the XOR was wrong.
  for (int i = 1; i < 5; ++i) EXPECT_NE(lines[i].find("\"xorOk\": false"), std::string::npos);
}

TEST_F(SimDisk, ABlockMaySpanSeveralCommandFiles) {
  makeDevice(true);
  const auto tempBin = drive() / "temp.bin";
  // 514 bytes are one full data frame of 510 and a second one of 4.
  std::vector<std::uint8_t> first(510, 0x11), second = {1, 2, 3, 4};
  closeWith(*backend, tempBin, {begin(0x4000, 514), frame(0x7E, first)});
  // The block opened by the first file must still be open here. An even count of equal bytes
  // cancels out in the XOR, so the closing value comes from the second part alone: 1 ^ 2 ^ 3 ^ 4 =
  // 4.
  closeWith(*backend, tempBin, {frame(0x7E, second), frame(0x7F, {1 ^ 2 ^ 3 ^ 4})});
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(memoryAt(0x4000, 514), first);
}

TEST_F(SimDisk, PresentsItsSectorsAsFiles) {
  makeDevice(true);
  // A direct store renews the presented file as well, so set.dat can be read without any command
  // file being closed.
  ASSERT_TRUE(device->writeMemory(kSimDiskSettingsAt, std::vector<std::uint8_t>(256, 0x12)));
  EXPECT_EQ(readFile(drive() / "set.dat"), std::vector<std::uint8_t>(256, 0x12));
  EXPECT_EQ(readFile(drive() / "apn.dat"), std::vector<std::uint8_t>(4096, 0xFF));
  EXPECT_EQ(readFile(drive() / "main.dat").size(), 4096u);
  // upbuf.dat is presented in file mode, not by a command-mode device.
  EXPECT_FALSE(std::filesystem::exists(drive() / "upbuf.dat"));
}

TEST_F(SimDisk, KeepsItsMemoryInTheImageFile) {
  ZEF_SimDiskOptions options;
  options.folder = drive().string();
  options.memoryPath = (tmp / "memory.bin").string();
  std::string error;
  {
    // The scope ends this simulator before the image is read, so the later one can know these
    // bytes only from the file.
    auto sim = ZEF_SimDiskDevice::open(options, &error);
    ASSERT_TRUE(sim) << error;
    ASSERT_TRUE(sim->writeMemory(0x100, std::vector<std::uint8_t>{7, 8}));
  }
  const auto image = readFile(tmp / "memory.bin");
  // The image is the memory byte for byte: offset 0x100 is address 0x100. Two bytes were stored,
  // so 0x102 is the first one still erased.
  ASSERT_EQ(image.size(), kSimDiskDefaultMemory);
  EXPECT_EQ(image[0x100], 7);
  EXPECT_EQ(image[0x102], 0xFF);
  auto again = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->memory()[0x101], 8);
}

// Simulators of one device in two processes share its memory image: each
// works on the image where it lies, so what one stores the other reads and
// presents, and one that opens later presents no sector older than the
// files show.
TEST_F(SimDisk, SimulatorsOfOneDeviceShareItsMemoryImage) {
  ZEF_SimDiskOptions options;
  options.folder = drive().string();
  options.memoryPath = (tmp / "memory.bin").string();
  std::string error;
  auto first = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(first) << error;
  // Opened while the main sector is still erased. If it worked on a private copy taken now, its
  // store in the second step could put 0xFF back into main.dat.
  auto second = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(second) << error;
  const std::vector<std::uint8_t> sector(kSimDiskSectorSize, 0x5A);
  const std::vector<std::uint8_t> settings(kSimDiskSettingsSize, 0x21);
  struct Step {
    const char* name;
    ZEF_SimDiskDevice* by;
    std::uint32_t at;
    const std::vector<std::uint8_t>* bytes;
  };
  for (const Step& step :
       {Step{"the first stores the main sector", first.get(), kSimDiskMainAt, &sector},
        Step{"the second, opened before, stores the settings", second.get(), kSimDiskSettingsAt,
             &settings}}) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.by->writeMemory(step.at, *step.bytes));
    // Both stores show in the files and in both simulators, whoever stored last.
    EXPECT_EQ(readFile(drive() / "main.dat"), sector);
    for (const auto* sim : {first.get(), second.get()}) {
      const std::vector<std::uint8_t> memory = sim->memory();
      EXPECT_TRUE(std::equal(step.bytes->begin(), step.bytes->end(), memory.begin() + step.at));
    }
  }
  // Checked after the loop, since only the second step stores the settings.
  EXPECT_EQ(readFile(drive() / "set.dat"), settings);
  // Opening presents the files anew, so a simulator that started from stale memory would overwrite
  // both of them here.
  auto third = ZEF_SimDiskDevice::open(options, &error);
  ASSERT_TRUE(third) << error;
  EXPECT_EQ(readFile(drive() / "main.dat"), sector);
  EXPECT_EQ(readFile(drive() / "set.dat"), settings);
  // Presented files are replaced whole: nothing half-made is left beside them.
  for (const auto& e : std::filesystem::directory_iterator(drive()))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
}

TEST_F(SimDisk, LeavesTheDriveListWhileInItsLoader) {
  makeDevice(true);
  ASSERT_EQ(backend->list().size(), 1u);
  std::vector<std::uint8_t> guard(zef_settings::kDiskGuard.begin(), zef_settings::kDiskGuard.end());
  auto wrongGuard = guard;
  // One flipped bit is enough: the frame itself is well formed, but the device must stay listed
  // because the guard does not match.
  wrongGuard[0] ^= 1;
  closeWith(*backend, drive() / "temp.bin", {frame(0x7C, wrongGuard)});
  EXPECT_EQ(backend->list().size(), 1u);
  closeWith(*backend, drive() / "temp.bin", {frame(0x7C, guard)});
  EXPECT_TRUE(backend->list().empty());
  // Removing the marker file stands for the flash tool being done. The list follows that file, so
  // the same backend shows the drive again.
  std::filesystem::remove(ZEF_SimDisk_loaderMarker(drive()));
  EXPECT_EQ(backend->list().size(), 1u);
}

// The marker is looked at once a command file: frames after a loader frame
// of the same file are not taken, and a device in its loader takes none.
TEST_F(SimDisk, TakesNoFrameOnceInItsLoader) {
  makeDevice(true);
  std::vector<std::uint8_t> guard(zef_settings::kDiskGuard.begin(), zef_settings::kDiskGuard.end());
  // A complete block of one byte, whose closing XOR is the byte itself.
  const auto block = [](std::uint32_t at, std::uint8_t value) {
    return std::vector<std::vector<std::uint8_t>>{begin(at, 1), frame(0x7E, {value}),
                                                  frame(0x7F, {value})};
  };
  struct Step {
    const char* name;
    std::vector<std::vector<std::uint8_t>> frames;
    bool leaveLoader;  // the flash tool is done before the next step
    // The bytes expected after the step. Memory carries over from step to step, so 0x5000 keeps
    // its 1 throughout.
    std::uint8_t at5000, at6000;
  };
  // The order matters: the block ahead of the loader frame is stored, the one behind it is dropped
  // although it lies in the same file.
  std::vector<std::vector<std::uint8_t>> loaderThenBlock = block(0x5000, 1);
  loaderThenBlock.push_back(frame(0x7C, guard));
  for (auto& f : block(0x6000, 2)) loaderThenBlock.push_back(f);
  // Each block for 0x6000 has its own value, so a wrong byte there tells which one got through: 2
  // came from behind the loader frame, 3 from the step spent in the loader.
  const Step steps[] = {
      {"a block, the loader, a block", loaderThenBlock, false, 1, 0xFF},
      {"a block while in the loader", block(0x6000, 3), true, 1, 0xFF},
      {"a block once out of it", block(0x6000, 4), false, 1, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    closeWith(*backend, drive() / "temp.bin", step.frames);
    EXPECT_EQ(memoryAt(0x5000, 1)[0], step.at5000);
    EXPECT_EQ(memoryAt(0x6000, 1)[0], step.at6000);
    // Done after the checks, so that this step's block met a device still in its loader and only
    // the next one finds it out.
    if (step.leaveLoader) std::filesystem::remove(ZEF_SimDisk_loaderMarker(drive()));
  }
}

TEST_F(SimDisk, AFileModeDeviceEntersItsLoaderThroughUpbuf) {
  makeDevice(false);
  EXPECT_EQ(readFile(drive() / "upbuf.dat"), std::vector<std::uint8_t>(5, 0xFF));
  std::vector<std::uint8_t> guard(zef_settings::kDiskGuard.begin(), zef_settings::kDiskGuard.end());
  // In file mode the bare guard is written over the erased bytes, with no frame around it; closing
  // the file then starts the loader.
  writeFile(drive() / "upbuf.dat", guard);
  backend->fileClosed(drive() / "upbuf.dat");
  EXPECT_TRUE(device->inLoader());
  EXPECT_EQ(readLines(log()).back(),
            R"({"cmd": "loader", "address": 0, "length": 0, "xorOk": true})");
}

// A command-mode device given its model leaves the factory with records that
// name it and where it keeps its sectors; a memory that holds records keeps
// them, and without a model an erased memory holds none.
TEST_F(SimDisk, AModelGivesAnErasedMemoryItsFactoryRecords) {
  ZEF_SimDiskOptions options;
  options.folder = drive().string();
  options.memoryPath = (tmp / "memory.bin").string();
  options.model = "JL07";
  std::string error;
  {
    // Opening alone writes the records and presents them; the test itself stores nothing.
    auto sim = ZEF_SimDiskDevice::open(options, &error);
    ASSERT_TRUE(sim) << error;
  }
  const auto main = readFile(drive() / "main.dat");
  ASSERT_EQ(main.size(), kSimDiskSectorSize);
  ZEF_DeviceInfo info;
  // The sector starts with a four-byte little-endian sum and the device info follows at offset 4.
  // The sum covers just the kSize bytes of the info, not itself or the rest of the sector.
  std::copy_n(main.begin() + 4, ZEF_DeviceInfo::kSize, info.bytes.begin());
  EXPECT_EQ(zef::bytes::le32(main, 0), ZEF_Mem_byteSum(info.bytes.data(), ZEF_DeviceInfo::kSize));
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kMarkerAt), kZEF_RecordMarker);
  EXPECT_EQ(info.modelText(), "JL07");
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kCapacityAt), kSimDiskDefaultMemory);
  // These addresses must be the ones the simulator really uses, or a host that follows the record
  // would read the wrong memory.
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kMainSettingsAddrAt), kSimDiskMainAt);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kClientIdAddrAt), kSimDiskClientAt);
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kSettingsBlockAddrAt), kSimDiskSettingsAt);
  // The record names a whole sector, although set.dat shows only 256 bytes.
  EXPECT_EQ(info.word(ZEF_DeviceInfo::kSettingsBlockSizeAt), kSimDiskSectorSize);
  // Kept in the memory image, where the firmware keeps its records.
  const auto image = readFile(tmp / "memory.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + kSimDiskMainAt,
                                      image.begin() + kSimDiskMainAt + kSimDiskSectorSize),
            main);

  // Records that are there are the device's own.
  options.model = "ZZ99";
  // The result is dropped at once, since opening already decides about the records and presents
  // the files. The image holds records by now, so ZZ99 must not show up.
  ASSERT_TRUE(ZEF_SimDiskDevice::open(options, &error)) << error;
  EXPECT_EQ(readFile(drive() / "main.dat"), main);
  // Without a model an erased memory stays erased.
  options.memoryPath.clear();
  options.model.clear();
  // With no image path the memory starts erased. main.dat still holds the JL07 records at this
  // point, so the check also shows that a presented file is overwritten and not taken back as
  // memory.
  ASSERT_TRUE(ZEF_SimDiskDevice::open(options, &error)) << error;
  EXPECT_EQ(readFile(drive() / "main.dat"), std::vector<std::uint8_t>(kSimDiskSectorSize, 0xFF));
}

TEST_F(SimDisk, OpensFromItsSpecification) {
  auto opened = ZEF_Sim_openDisk("sim-disk:" + drive().string() + ",vendor=4a4c2020");
  ASSERT_TRUE(opened) << opened.error();
  const auto drives = (*opened)->list();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].vendor, "4a4c2020");  // raw: the cleaning is detection's
  // A text without a folder comes back as a failed result that carries its reason, and no backend
  // is made.
  const auto refused = ZEF_Sim_openDisk("sim-disk:");
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
