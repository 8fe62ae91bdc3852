// The Settings task on a simulated HID device: what the dialog's OK stores
// (the block with a new checksum, the APN record, the completion command),
// what an untouched OK, a closed dialog, a version 4 block and a device that
// leaves or fails do.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "app/settings_task.h"
#include "dialogs/settings_form.h"
#include "hid_stack.h"
#include "support/band_example.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using namespace hidstack;

namespace {

using Info = ZEF_DeviceInfo;
// Runs the Settings task against a device whose flash content is fully known, with a lambda in
// place of the dialog. Device writes the image and the simulator options, Stack opens it, and
// answer() plays the user by building the form, changing it and collecting it back into the
// choice. Results are judged from the flash, the simulator's command log, the message boxes and
// the captured log lines. Tests count the log lines after opening, so that the commands of the
// device check are not taken for those of the task.
constexpr std::uint32_t kImageSize = 0x400000;

// A version 5 block with the bands of the example (X 3, K 1, Ka 2), entries 0
// and 4 reported, and the zone in byte 18's five bits (8).
ZEF_SettingsBlock exampleBlock(int version = 5) {
  ZEF_SettingsBlock block;
  auto& b = block.bytes;
  // The first four bytes are left for the checksum. The others get a varying pattern, so a lost or
  // shifted byte shows up; the cast keeps the low eight bits, so index 50 gives 350 - 256 = 94.
  for (std::size_t i = 4; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  // The pattern has also filled the band counts, so they are cleared before the example sets its
  // own.
  for (const ZEF_Band& band : kZEF_Bands) b[band.countAt] = 0;
  testsupport::putExampleBands(b);
  for (std::size_t i = 24; i < 40; ++i) b[i] = 0;
  b[24] = 0b10001;
  b[ZEF_SettingsFields::kZoneModeAt] = 0x80;
  // 0x68 is 011 in the upper three bits and 01000, the zone 8, in the lower five. The upper bits
  // are there to show that an edit keeps them.
  b[ZEF_SettingsFields::kZoneBitsAt] = 0x68;
  // The place of the marker tells the versions apart: version 5 has it at 111, version 4 at 64
  // with zero at 111.
  zef::bytes::storeLe32(&b[111], version == 5 ? kZEF_RecordMarker : 0);
  if (version == 4) zef::bytes::storeLe32(&b[64], kZEF_RecordMarker);
  // Sealing comes last because the checksum covers the bytes set above, including the version 5
  // marker.
  ZEF_SettingsBlock_seal(block, version);
  return block;
}

ZEF_ApnRecord apnRecord(bool valid) {
  ZEF_ApnRecord apn;
  for (std::size_t i = 0; i < apn.bytes.size(); ++i) apn.bytes[i] = static_cast<std::uint8_t>(i);
  // The 16 characters are copied without a terminator.
  std::copy_n("internet.example", 16, apn.bytes.begin() + 100);
  // Only the marker differs between a valid and an invalid record, so a test that compares the two
  // varies nothing else.
  zef::bytes::storeLe32(apn.bytes.data() + ZEF_ApnRecord::kMarkerAt, valid ? kZEF_RecordMarker : 0);
  return apn;
}

// Builds the flash image of a device that has been set up before and writes it to the folder. It
// has to exist before the Stack that takes its options, and the folder has to outlast both.
struct Device {
  explicit Device(const TempDir& dir, const ZEF_SettingsBlock& block, bool validApn = true) {
    // Bytes that no record covers read as erased flash.
    Bytes image(kImageSize, 0xFF);
    const auto put = [&](std::uint32_t at, std::span<const std::uint8_t> data) {
      std::copy(data.begin(), data.end(), image.begin() + at);
    };
    Info info;
    std::copy_n("AB12", 4, info.bytes.begin() + Info::kModelCodeAt);
    // As an upper-layout device keeps it: the query finds the same.
    info.setByte(Info::kPlatformAt, 1);
    // The stated capacity agrees with the length of the image.
    info.setWord(Info::kCapacityAt, kImageSize);
    info.setWord(Info::kMarkerAt, kZEF_RecordMarker);
    const ZEF_ApnRecord apn = apnRecord(validApn);
    ZEF_MainTail tail;
    // The tail gets a value of its own, so the later comparison of the whole main sector also
    // notices a change behind the records.
    tail.fill(0x3C);
    put(kZEF_HidMainUpper, ZEF_MainSector_build(info, &apn, tail));
    put(kZEF_HidSettingsUpper, block.bytes);
    Bytes client(512, 0);
    // Opening writes a client id into a blank area and rejects one of another brand, so the image
    // carries an accepted id from the start.
    std::copy_n("TOLV", 4, client.begin());
    put(kZEF_HidClientUpper, client);
    const auto path = dir / "flash.img";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // simulator opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    options.image = path.string();
    // The dialog is later given this number as the boot number.
    options.firmware = 1046;
    options.logPath = (dir / "sim.jsonl").string();
    logPath = dir / "sim.jsonl";
  }
  ZEF_SimHidOptions options;
  std::filesystem::path logPath;
};

// The simulator's log from the line after `from` on: each command's name and address.
std::vector<std::pair<std::string, std::uint64_t>> commands(const std::filesystem::path& log,
                                                            std::size_t from = 0) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  std::ifstream in(log);
  std::string line;
  for (std::size_t n = 0; std::getline(in, line); ++n) {
    // Skipped lines are still read and counted. With 5 lines logged at opening, from = 5 makes the
    // sixth line the first one returned.
    if (n < from) continue;
    const Json j = Json::parse(line);
    // A command logged without an address is reported with address 0.
    out.emplace_back(j["cmd"].get<std::string>(), j.value("address", std::uint64_t{0}));
  }
  return out;
}

std::size_t lineCount(const std::filesystem::path& log) { return commands(log).size(); }

bool logged(LogCapture& log, std::string_view text) {
  const auto lines = log.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [text](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Only a write that starts exactly at this address counts, not one that merely covers it.
bool wrote(const std::vector<std::pair<std::string, std::uint64_t>>& cmds, std::uint64_t at) {
  return std::any_of(cmds.begin(), cmds.end(),
                     [at](const auto& c) { return c.first == "write" && c.second == at; });
}

class SettingsTask : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;

  // The dialog as the Qt view runs it: the form, the user's changes, collect.
  static int answer(ZEF_SettingsChoice& choice,
                    const std::function<void(ZEF_SettingsForm&)>& user) {
    ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
    // An empty function stands for pressing OK without a change; calling it would throw.
    if (user) user(form);
    return ZEF_SettingsDialog_collect(form, choice);
  }
};

TEST_F(SettingsTask, OkStoresTheEditedBlockAndCompletes) {
  Device device(dir, exampleBlock());
  Stack stack(device.options);
  ASSERT_EQ(stack.open(), 1);
  const Bytes mainBefore = stack.flash(kZEF_HidMainUpper, 4096);
  const std::size_t opened = lineCount(device.logPath);

  ZEF_SettingsChoice seen;
  stack.window.onSettings = [&](ZEF_SettingsChoice& choice) {
    seen = choice;
    return answer(choice, [](ZEF_SettingsForm& form) {
      form.bands[3].checked = true;   // K Band on
      form.bands[0].checked = false;  // X1 off
      form.zoneItem = 12 + 3;         // +3
    });
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
  EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::succeeded);
  // What the dialog was given: the block, its version, model and boot number.
  EXPECT_EQ(seen.block, exampleBlock().bytes);
  EXPECT_EQ(seen.version, 5);
  EXPECT_EQ(seen.modelText, "AB12");
  EXPECT_EQ(seen.bootNumber, 1046u);
  EXPECT_EQ(seen.apn, apnRecord(true).bytes);

  // The settings sector holds the edit, its checksum made anew over the
  // version 5 bytes; every other byte is as it was.
  ZEF_SettingsBlock want = exampleBlock();
  want.bytes[24] = 0b11000;
  want.bytes[18] = 0x63;
  ZEF_SettingsBlock_seal(want, 5);
  const Bytes sector = stack.flash(kZEF_HidSettingsUpper, 256);
  EXPECT_EQ(Bytes(want.bytes.begin(), want.bytes.end()), sector);
  EXPECT_EQ(zef::bytes::loadLe32(sector.data()), ZEF_Mem_byteSum(sector.data() + 4, 111));
  EXPECT_NE(want.bytes[0], exampleBlock().bytes[0]);
  // The valid APN record went back into the main sector unchanged.
  EXPECT_EQ(stack.flash(kZEF_HidMainUpper, 4096), mainBefore);

  // Settings, main sector, the query, then the completion command last.
  const auto cmds = commands(device.logPath, opened);
  EXPECT_TRUE(wrote(cmds, kZEF_HidSettingsUpper));
  EXPECT_TRUE(wrote(cmds, kZEF_HidMainUpper));
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().first, "complete");

  const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Configuration success!");
  EXPECT_EQ(boxes[0].caption, u"Tarnlo");
  EXPECT_EQ(boxes[0].id, ZEF_MB_PLAIN);
}

TEST_F(SettingsTask, AnUntouchedOkWritesTheRecordsBackByteForByte) {
  // A stored zone of 13 (no item selected), the hidden flags set.
  ZEF_SettingsBlock block = exampleBlock();
  block.bytes[18] = 0x0D;
  block.bytes[16] = 0x60;
  block.bytes[53] = 0x20;
  ZEF_SettingsBlock_seal(block, 5);
  Device device(dir, block);
  Stack stack(device.options);
  ASSERT_EQ(stack.open(), 1);
  const Bytes mainBefore = stack.flash(kZEF_HidMainUpper, 4096);
  const std::size_t opened = lineCount(device.logPath);
  stack.window.onSettings = [](ZEF_SettingsChoice& choice) { return answer(choice, {}); };
  EXPECT_EQ(ZEF_SettingsTask_inWindow(stack.window, stack.devices()).outcome,
            ZEF_SettingsOutcome::succeeded);
  const auto cmds = commands(device.logPath, opened);
  EXPECT_TRUE(wrote(cmds, kZEF_HidSettingsUpper));
  EXPECT_EQ(stack.flash(kZEF_HidSettingsUpper, 256), Bytes(block.bytes.begin(), block.bytes.end()));
  EXPECT_EQ(stack.flash(kZEF_HidMainUpper, 4096), mainBefore);
}

TEST_F(SettingsTask, NothingIsWrittenUnlessOkAndTheSameDeviceIsThere) {
  struct Case {
    const char* what;
    int answer;         // what the dialog returns
    bool closeMachine;  // the window thread saw the device leave
    bool otherDevice;   // and another one came
    ZEF_SettingsOutcome outcome;
  };
  const Case cases[] = {
      {"closed with its close box", kZEF_DialogClosed, false, false, ZEF_SettingsOutcome::closed},
      {"no window", kZEF_DialogNoWindow, false, false, ZEF_SettingsOutcome::closed},
      {"device left", kZEF_DialogConfirmed, true, false, ZEF_SettingsOutcome::gone},
      {"device replaced", kZEF_DialogConfirmed, true, true, ZEF_SettingsOutcome::gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    Device device(here, exampleBlock());
    Stack stack(device.options);
    ASSERT_EQ(stack.open(), 1);
    const Bytes flashBefore = stack.flash(0, kImageSize);
    stack.window.onSettings = [&](ZEF_SettingsChoice& choice) {
      (void)answer(choice, [](ZEF_SettingsForm& form) { form.bands[0].checked = false; });
      if (c.closeMachine) ZEF_Machine_close(stack.devices());
      if (c.otherDevice) {
        EXPECT_EQ(stack.open(), 1);
      }
      return c.answer;
    };
    const std::size_t before = lineCount(device.logPath);
    const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_TRUE(report.message().empty());
    EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::messageBox).empty());
    EXPECT_EQ(stack.flash(0, kImageSize), flashBefore);
    for (const auto& [cmd, at] : commands(device.logPath, before)) {
      EXPECT_TRUE(cmd != "write" && cmd != "erase" && cmd != "complete") << cmd << " " << at;
    }
    if (c.closeMachine) {
      EXPECT_TRUE(logged(log, "left while the dialog was open"));
    }
  }
}

TEST_F(SettingsTask, AVersion4BlockOrNoDeviceIsRefusedWithoutADialog) {
  for (bool connected : {true, false}) {
    TempDir here;
    Device device(here, exampleBlock(4));
    Stack stack(device.options);
    if (connected) {
      ASSERT_EQ(stack.open(), 1);
    }
    const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
    EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::refused);
    EXPECT_TRUE(stack.window.calls(ZEF_FakeCall::Kind::settingsDialog).empty());
    const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Please start the machine to initialization parameter!!!!!");
    EXPECT_EQ(boxes[0].id, ZEF_MB_ERROR);
  }
  EXPECT_TRUE(logged(log, "version 4"));
  EXPECT_TRUE(logged(log, "no machine"));
}

// A store that does not go out, and one the device acknowledges but does
// not keep: both are failures with their step, and the device is not told
// to take the block (no APN record, no completion command after it).
TEST_F(SettingsTask, AStoreThatFailsOrIsNotKeptIsShownAsAFailure) {
  struct Case {
    const char* what;
    bool unplug;  // the cable is pulled as OK is pressed, before the window thread hears of it
    std::optional<std::uint64_t> corruptWrite;  // the device keeps that write with a byte flipped
    const char* step;
    const char* reason;
  };
  const Case cases[] = {
      {"unplugged", true, std::nullopt, "storing the settings block", ""},
      // Write 1 is the settings block (the device's client block is the brand's).
      {"not kept", false, 1, "reading the settings block back",
       "the settings block at 0x19000 does not hold what was written (first difference at "
       "0x19080)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    LogCapture caseLog;
    Device device(here, exampleBlock());
    device.options.corruptWrite = c.corruptWrite;
    Stack stack(device.options);
    ASSERT_EQ(stack.open(), 1);
    const std::size_t opened = lineCount(device.logPath);
    stack.window.onSettings = [&](ZEF_SettingsChoice& choice) {
      if (c.unplug) stack.sim->unplug();
      return answer(choice, {});
    };
    const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(stack.window, stack.devices());
    EXPECT_EQ(report.outcome, ZEF_SettingsOutcome::failed);
    EXPECT_EQ(report.failedStep, c.step);
    EXPECT_EQ(report.reason, c.reason);
    const auto boxes = stack.window.calls(ZEF_FakeCall::Kind::messageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Configuration failed!");
    EXPECT_EQ(boxes[0].id, ZEF_MB_ERROR);
    EXPECT_TRUE(logged(caseLog, std::string(c.step) + " failed"));
    for (const auto& [cmd, at] : commands(device.logPath, opened)) {
      EXPECT_TRUE(cmd != "complete" && !(cmd == "write" && at == kZEF_HidMainUpper))
          << cmd << " " << at;
    }
  }
}

TEST_F(SettingsTask, AnApnRecordThatIsNotValidIsNotWritten) {
  Device device(dir, exampleBlock(), false);
  Stack stack(device.options);
  ASSERT_EQ(stack.open(), 1);
  const std::size_t opened = lineCount(device.logPath);
  stack.window.onSettings = [](ZEF_SettingsChoice& choice) { return answer(choice, {}); };
  EXPECT_EQ(ZEF_SettingsTask_inWindow(stack.window, stack.devices()).outcome,
            ZEF_SettingsOutcome::succeeded);
  const auto cmds = commands(device.logPath, opened);
  EXPECT_TRUE(wrote(cmds, kZEF_HidSettingsUpper));
  EXPECT_FALSE(wrote(cmds, kZEF_HidMainUpper));
  EXPECT_EQ(cmds.back().first, "complete");
}

}  // namespace
