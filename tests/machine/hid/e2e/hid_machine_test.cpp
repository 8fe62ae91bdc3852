// The HID machine against seeded simulated devices: the information query in
// both layouts and on a blank device, region reads and writes as the frames
// show them, the settings block, the boot limit, and the manager's HID rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "hid_stack.h"
#include "machine/hid/hid_writer.h"
#include "package/package.h"
#include "package/roll.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using namespace hidstack;

namespace {

using Info = ZEF_DeviceInfo;
// 4 MiB. The capacity test relies on this differing from the 8 MiB assumed for old firmware, so
// the two sources can be told apart.
constexpr std::uint32_t kImageSize = 0x400000;

// A flash image with records placed by the test.
class Image {
 public:
  // 0xFF is what erased flash reads as, so whatever a test does not put looks blank to the
  // machine.
  Image() : bytes_(kImageSize, 0xFF) {}
  // There is no range check: at plus the data's length must stay within kImageSize. A later put
  // over the same bytes wins.
  void put(std::uint32_t at, std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes_.begin() + at);
  }
  ZEF_SimHidOptions save(const TempDir& dir, std::uint32_t firmware = 1046) {
    const auto path = dir / "flash.img";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a Stack opens it by the path in the returned options.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
    ZEF_SimHidOptions o;
    o.image = path.string();
    o.firmware = firmware;
    return o;
  }

 private:
  Bytes bytes_;
};

// A device record that counts as stored: the marker word is what sets it apart from blank flash.
// The voice region is 0x1000 bytes at voiceAt; no gps place is set here, so a test that writes gps
// data must add one.
Info seededInfo(std::uint32_t voiceAt) {
  Info info;
  std::copy_n("AB12", 4, info.bytes.begin() + Info::kModelCodeAt);
  info.setWord(Info::kVoiceAddrAt, voiceAt);
  info.setWord(Info::kVoiceSizeAt, 0x1000);
  info.setByte(Info::kWriteOptionAt, 1);
  info.setWord(Info::kMarkerAt, kZEF_RecordMarker);
  return info;
}

ZEF_ApnRecord markedApn() {
  ZEF_ApnRecord apn;
  apn.bytes.fill(0x41);
  // Stored after the fill, which would otherwise overwrite the marker.
  zef::bytes::storeLe32(apn.bytes.data() + ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  return apn;
}

// A settings block that passes for version 5, which takes both a fitting sum and the marker at
// bytes 111..114. The marker lies within the summed bytes 4..114, so the seal has to come last.
ZEF_SettingsBlock settingsV5() {
  ZEF_SettingsBlock block;
  block.bytes.fill(0);
  for (std::size_t i = 4; i < 100; ++i) block.bytes[i] = static_cast<std::uint8_t>(i);
  zef::bytes::storeLe32(block.bytes.data() + 111, kZEF_RecordMarker);
  ZEF_SettingsBlock_seal(block, 5);
  return block;
}

// Frames carry addresses in pages of 256 bytes: a = 0x192 is a read at 0x19200. This matches where
// a read starts, so an address in the middle of a longer read is not found.
bool readAt(const std::vector<SentFrame>& frames, std::uint32_t address) {
  return std::any_of(frames.begin(), frames.end(), [address](const SentFrame& f) {
    return f.command == ZEF_HID_READ_MEMORY && f.a * 256 == address;
  });
}

// A test's Stack is a local of its body and is gone before these members, so the image file in dir
// outlasts the simulated device that uses it.
class HidMachine : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_F(HidMachine, UpperLayoutRecordsComeFromTheUpperSectors) {
  Image image;
  const Info info = seededInfo(0x30000);
  const ZEF_ApnRecord apn = markedApn();
  ZEF_MainTail tail;
  tail.fill(0x3C);
  image.put(kZEF_HidMainUpper, ZEF_MainSector_build(info, &apn, tail));
  image.put(kZEF_HidSettingsUpper, settingsV5().bytes);
  Bytes client(512, 0);
  std::copy_n("TOLV", 4, client.begin());
  // Byte 300 lies in the second 256-byte page of the client area, so finding it in the records
  // shows that more than the first page was read.
  client[300] = 0x99;
  image.put(kZEF_HidClientUpper, client);
  Bytes voice(256, 0);
  zef::bytes::storeLe32(voice.data() + 4, 1623715200);
  image.put(0x30000, voice);

  Stack stack(image.save(dir));
  ASSERT_EQ(stack.open(), 1);
  ZEF_MachineHid* m = stack.machine();
  const ZEF_HidRecords r = m->records();
  EXPECT_TRUE(r.upperLayout);
  EXPECT_FALSE(r.noStoredInfo);
  EXPECT_EQ(r.info.modelText(), "AB12");
  EXPECT_EQ(r.info.platform(), ZEF_Platform::hidUpper);
  EXPECT_EQ(r.info.capacity(), kImageSize);
  EXPECT_EQ(r.apn, apn);
  EXPECT_EQ(r.mainTail, tail);
  EXPECT_EQ(r.settingsVersion, 5);
  EXPECT_EQ(r.client.bytes[300], 0x99);
  EXPECT_EQ(r.firmwareVersion, 1046u);
  // Byte 24 is 0: the voice stamp is the second word of the voice region.
  EXPECT_EQ(r.info.word(Info::kVoiceStampAt), 1623715200u);
  const auto frames = stack.frames();
  EXPECT_TRUE(readAt(frames, 0x19200));
  EXPECT_FALSE(readAt(frames, 0x17000));
  // With the main sector found in its upper place, the lower one is not even asked for.
  EXPECT_FALSE(readAt(frames, kZEF_HidMainLower));
  EXPECT_EQ(m->devicePath(), kPath);
}

TEST_F(HidMachine, LowerLayoutRecordsComeFromTheLowerSectors) {
  Image image;
  const ZEF_ApnRecord apn = markedApn();
  // The same kind of record as in the upper test, now put in the lower sector alone: where the
  // sector is found decides the layout and the platform.
  image.put(kZEF_HidMainLower, ZEF_MainSector_build(seededInfo(0x30000), &apn, ZEF_MainTail{}));
  Stack stack(image.save(dir));
  ASSERT_EQ(stack.open(), 1);
  const ZEF_HidRecords r = stack.machine()->records();
  EXPECT_FALSE(r.upperLayout);
  EXPECT_EQ(r.info.platform(), ZEF_Platform::hidLower);
  EXPECT_EQ(r.apn, apn);
  const auto frames = stack.frames();
  for (std::uint32_t at : {0x11200u, 0x11000u, 0x17000u, 0x18000u, 0x18100u}) {
    EXPECT_TRUE(readAt(frames, at)) << std::hex << at;
  }
  EXPECT_EQ(ZEF_Machine_checkPackage(stack.devices(), nullptr, nullptr), kZEF_CheckNoProgram);
}

TEST_F(HidMachine, ABlankDeviceHasDefaultsAndStampsFromTheDefaultRegions) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  const ZEF_HidRecords r = stack.machine()->records();
  EXPECT_TRUE(r.noStoredInfo);
  EXPECT_EQ(r.info.modelCode(), 0u);
  EXPECT_EQ(r.settingsVersion, -1);
  const auto frames = stack.frames();
  // With no record to give their places, the stamps are looked for at fixed default addresses, and
  // these reads go out with option 1.
  for (std::uint32_t at : {0xDE000u, 0x16000u, 0x2DE000u}) {
    const auto it = std::find_if(frames.begin(), frames.end(), [at](const SentFrame& f) {
      return f.command == ZEF_HID_READ_MEMORY && f.a * 256 == at && f.option == 1;
    });
    EXPECT_NE(it, frames.end()) << std::hex << at;
  }
}

// The gps region may start with a version header: version 1 or 2, then the
// stamp. Any other first word is the stamp itself.
TEST_F(HidMachine, GpsStampFollowsAVersionWordOfOneOrTwo) {
  for (const std::uint32_t first : {1u, 2u, 1623715200u}) {
    Image image;
    Bytes gps(256, 0);
    zef::bytes::storeLe32(gps.data(), first);
    zef::bytes::storeLe32(gps.data() + 4, 1623801600);
    image.put(0x2DE000, gps);  // the default gps region of a blank device
    Stack stack(image.save(dir));
    ASSERT_EQ(stack.open(), 1);
    // With 1 or 2 first, the stamp is the word at offset 4, 1623801600. With 1623715200 first,
    // that word is the stamp and offset 4 is ignored.
    EXPECT_EQ(stack.machine()->info().gpsStamp(), first == 1623715200u ? first : 1623801600u)
        << first;
  }
}

// Firmware below 1011 has no capacity command and 8 MiB.
struct CapacityCase {
  std::uint32_t firmware;
  // Whether the capacity command must show up among the frames sent.
  bool asked;
  std::uint32_t capacity;
};

// HidMachine already is a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class Capacity : public HidMachine, public testing::WithParamInterface<CapacityCase> {};

TEST_P(Capacity, ComesFromTheCommandFrom1011On) {
  ZEF_SimHidOptions options;
  // The simulated flash is 4 MiB in both cases, so the 8 MiB expected at firmware 1010 can come
  // from the machine's own assumption alone, not from the device.
  options.capacity = kImageSize;
  options.firmware = GetParam().firmware;
  Stack stack(options);
  ASSERT_EQ(stack.open(), 1);
  EXPECT_EQ(stack.machine()->info().capacity(), GetParam().capacity);
  EXPECT_EQ(stack.frameReport(ZEF_HID_CAPACITY, zef_settings::kHidGuard1) != 0, GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(Firmware, Capacity,
                         testing::Values(CapacityCase{1010, false, 0x800000},
                                         CapacityCase{1011, true, kImageSize}));

TEST_F(HidMachine, ASumThatFitsWithoutItsMarkerIsNotVersion5) {
  Image image;
  ZEF_SettingsBlock block;
  block.bytes.fill(0);
  // 36 bytes of 3 sum to 108. Everything after byte 39 is 0, so the longer version 5 range gives
  // 108 as well, and the missing marker at 111 is what rules version 5 out.
  for (std::size_t i = 4; i < 40; ++i) block.bytes[i] = 3;
  ZEF_SettingsBlock_seal(block, 5);  // bytes 4..114: the same sum as 4..75
  image.put(kZEF_HidSettingsLower, block.bytes);
  Stack stack(image.save(dir));
  ASSERT_EQ(stack.open(), 1);
  EXPECT_EQ(stack.machine()->settingsVersion(), 2);
}

TEST_F(HidMachine, RegionWritesSendWholePagesWithTheirLengthAndSum) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  ZEF_MachineHid* m = stack.machine();

  // 12 plain bytes: one page, C = 0, D over the padded page.
  const Bytes twelve = pattern(12, 5);
  // Opening the device has already sent frames; without the clear, front() would be one of those
  // and not the write.
  stack.tap.clear();
  ASSERT_TRUE(m->writeRegion(0x40000, twelve.data(), 12, false, 0));
  SentFrame f = stack.frames().front();
  EXPECT_EQ(f.b, 1u);
  EXPECT_EQ(f.c, 0u);
  // 12 bytes leave 244 of the 256-byte page to fill with 0xFF, and that padding counts in the sum.
  EXPECT_EQ(f.d, ZEF_Mem_byteSum(twelve) + 244u * 255u);

  // 1000 scrambled bytes: sent as stored, C = 1000, D over the plain form.
  const Bytes stored = pattern(1000, 9);
  Bytes plain = stored;
  // The state moves on as it is used, so it must start afresh for the data to come out as the
  // device would descramble it.
  ZEF_RollState state = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&state, plain);
  stack.tap.clear();
  ASSERT_TRUE(m->writeRegion(0x41000, stored.data(), 1000, true, 1));
  f = stack.frames().front();
  // 1000 bytes round up to 4 pages, 1024 bytes, which leaves 24 bytes of 0xFF padding in the sum
  // below.
  EXPECT_EQ(f.b, 4u);
  EXPECT_EQ(f.c, 1000u);
  EXPECT_EQ(f.option, 1);
  EXPECT_EQ(f.d, ZEF_Mem_byteSum(plain) + 24u * 255u);
  // The device descrambles what it receives: the flash holds the plain form although the stored
  // form was sent.
  EXPECT_EQ(stack.flash(0x41000, 1000), plain);

  Bytes back(1000);
  ASSERT_TRUE(m->readRegion(0x41000, back.data(), 1000, 0));
  EXPECT_EQ(back, plain);

  // Refused before anything is sent.
  stack.tap.clear();
  // 0x41010 is 16 bytes into a page, and a frame can name whole pages only. The next two calls try
  // an empty length and a null pointer.
  EXPECT_FALSE(m->writeRegion(0x41010, twelve.data(), 12, false, 0));
  EXPECT_FALSE(m->writeRegion(0x41000, twelve.data(), 0, false, 0));
  EXPECT_FALSE(m->writeRegion(0x41000, nullptr, 12, false, 0));
  EXPECT_TRUE(stack.frames().empty());
}

TEST_F(HidMachine, SettingsWithoutAVersionAreSummedOver24Bytes) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  ZEF_SettingsBlock block;
  for (std::size_t i = 0; i < block.bytes.size(); ++i)
    block.bytes[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(stack.machine()->writeSettings(block));
  const Bytes stored = stack.flash(kZEF_HidSettingsLower, 256);
  // The sum covers bytes 4..27, here 4 + 5 + ... + 27 = 372, and replaces the first four bytes.
  // The rest of the block must arrive unchanged.
  EXPECT_EQ(zef::bytes::le32(stored, 0), ZEF_Mem_byteSum(block.bytes.data() + 4, 24));
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.end()),
            Bytes(block.bytes.begin() + 4, block.bytes.end()));
}

TEST_F(HidMachine, TheBootMayFillButNotPassItsArea) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  Package package;
  package.boot.data = pattern(kZEF_HidBootMax + 1, 3);
  stack.tap.clear();
  // One byte over the limit returns 1 with no frame sent, so the old boot is left as it was.
  // Exactly 0x8000 bytes, the size in the log line below, is accepted.
  EXPECT_EQ(ZEF_MachineHid_writeBoot(stack.machine(), &package), 1);
  EXPECT_TRUE(stack.frames().empty());
  package.boot.data.resize(kZEF_HidBootMax);
  EXPECT_EQ(ZEF_MachineHid_writeBoot(stack.machine(), &package), 0);
  EXPECT_EQ(stack.flash(0, kZEF_HidBootMax), package.boot.data);
  EXPECT_EQ(log.lines().back(), "write boot data[0x0][0x8000]");
}

TEST_F(HidMachine, AFailedMainSectorEndsTheWriteWith16) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  ZEF_UpdatePlan plan;
  Package package;
  // With the machine closed, the first region to be written, the main sector, cannot go out.
  stack.machine()->close();
  EXPECT_EQ(ZEF_MachineHid_writeKpx(stack.machine(), &plan, &package), ZEF_HID_WRITE_MAIN_FAILED);
  // The machine is still closed, so this result also shows that a null plan is caught before a
  // write is tried.
  EXPECT_EQ(ZEF_MachineHid_writeKpx(stack.machine(), nullptr, &package), ZEF_HID_WRITE_NOTHING);
}

// A blank device asked for data without placing its regions anew reports
// them at 0: the write fails with that region's code before sending a frame,
// so the main sector never takes the empty layout.
TEST_F(HidMachine, ARegionWithNoPlaceFailsBeforeAnythingIsWritten) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  ASSERT_TRUE(stack.machine()->noStoredInfo());
  const Bytes gps(4096, 0x5A);
  ZEF_UpdatePlan plan;
  // The info of a blank device has no gps address, and the plan takes it over as it is.
  plan.deviceInfo = stack.machine()->info();
  plan.gps.borrow(gps, false);
  Package package;
  stack.tap.clear();
  EXPECT_EQ(ZEF_MachineHid_writeKpx(stack.machine(), &plan, &package), ZEF_HID_WRITE_GPS_FAILED);
  EXPECT_TRUE(stack.frames().empty());
}

// A stop asked for at a safe point ends the write before the next region
// with that region's code; the region under way is written to its end.
TEST_F(HidMachine, AStopEndsTheWriteAtTheNextRegion) {
  Image image;
  image.put(kZEF_HidMainLower, ZEF_MainSector_build(seededInfo(0x30000), nullptr, ZEF_MainTail{}));
  Stack stack(image.save(dir));
  ASSERT_EQ(stack.open(), 1);
  const Bytes gps(8192, 0x5A);
  const Bytes voice(4096, 0x66);
  ZEF_UpdatePlan plan;
  plan.deviceInfo = stack.machine()->info();
  plan.deviceInfo.setWord(Info::kGpsAddrAt, 0x40000);
  // 0x2000 is the 8192 bytes of gps data. The voice region needs no such step: seededInfo gave it
  // 0x30000 and 0x1000, the 4096 bytes used here.
  plan.deviceInfo.setWord(Info::kGpsSizeAt, 0x2000);
  plan.gps.borrow(gps, false);
  plan.voice.borrow(voice, false);
  Package package;
  bool stop = false;
  ZEF_MachineManager* manager = stack.devices();
  manager->progress.stopRequested = [&stop] { return stop; };
  // The stop comes while the gps data is on its way: the second write after
  // the main sector's.
  int writes = 0;
  stack.onFrame([&stop, &writes](const SentFrame& f) {
    // The command is tested first, so other frames do not move the count: write 1 is the main
    // sector, write 2 the gps data.
    if (f.command == ZEF_HID_WRITE_MEMORY && ++writes == 2) stop = true;
  });
  // The stop is seen when the voice data is due, so the code is the voice's although nothing went
  // wrong with that region.
  EXPECT_EQ(ZEF_MachineHid_writeKpx(stack.machine(), &plan, &package), ZEF_HID_WRITE_VOICE_FAILED);
  EXPECT_TRUE(stop);
  EXPECT_EQ(stack.flash(0x40000, gps.size()), gps);
  // The image was left blank at 0x30000, so 0xFF throughout means no voice byte arrived.
  EXPECT_EQ(stack.flash(0x30000, voice.size()), Bytes(voice.size(), 0xFF));
  // The hook refers to the local stop, which is destroyed before stack is, so the manager must not
  // keep it.
  manager->progress.stopRequested = nullptr;
}

TEST_F(HidMachine, TheEraseInformationFlagErasesBothMainSectorsAndWritesNone) {
  Image image;
  image.put(kZEF_HidMainLower, ZEF_MainSector_build(seededInfo(0x30000), nullptr, ZEF_MainTail{}));
  Stack stack(image.save(dir));
  ASSERT_EQ(stack.open(), 1);
  ZEF_UpdatePlan plan;
  plan.eraseInfo = true;
  Package package;
  stack.tap.clear();
  EXPECT_EQ(ZEF_MachineHid_writeKpx(stack.machine(), &plan, &package), ZEF_HID_WRITE_OK);
  const auto frames = stack.frames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].command, ZEF_HID_ERASE);
  // Erase frames count in sectors of 4096 bytes, unlike the 256-byte pages of reads and writes.
  EXPECT_EQ(frames[0].a * 4096, kZEF_HidMainLower);
  EXPECT_EQ(frames[1].a * 4096, kZEF_HidMainUpper);
  EXPECT_TRUE(log.lines().empty());
  // The image did hold a record when the device was opened, so the machine's own view has to
  // follow the erase, not just the flash.
  EXPECT_TRUE(stack.machine()->noStoredInfo());
  EXPECT_EQ(frames.back().command, ZEF_HID_COMPLETE);
}

TEST_F(HidMachine, TheManagersHidRows) {
  Stack stack;
  ASSERT_EQ(stack.open(), 1);
  EXPECT_EQ(ZEF_Machine_recheck(stack.devices()), 1);
  EXPECT_EQ(ZEF_Machine_complete(stack.devices()), 1);
  int version = 0;
  ZEF_ApnRecord apn;
  ASSERT_TRUE(ZEF_Machine_getInfo(stack.devices(), &version, &apn).has_value());
  // -1 stands for no settings found. The info itself is still returned for a blank device, hence
  // the ASSERT on it above.
  EXPECT_EQ(version, -1);

  // The APN record goes into the main sector of the machine's layout.
  const ZEF_ApnRecord marked = markedApn();
  ASSERT_EQ(ZEF_Machine_writeApn(stack.devices(), marked), 1);
  // A blank device is treated as lower layout, so the record is looked for in the lower main
  // sector. The whole 4096-byte sector is parsed.
  const auto content = ZEF_MainSector_parse(stack.flash(kZEF_HidMainLower, 4096));
  ASSERT_TRUE(content.apn.has_value());
  EXPECT_EQ(*content.apn, marked);

  // From here on the calls must report failure by returning 0: first with the device gone but the
  // machine still open, then after the close.
  stack.sim->unplug();
  EXPECT_EQ(ZEF_Machine_recheck(stack.devices()), 0);
  ZEF_Machine_close(stack.devices());
  EXPECT_EQ(ZEF_Machine_isConnected(stack.devices()), 0);
  EXPECT_EQ(ZEF_Machine_complete(stack.devices()), 0);
}

}  // namespace
