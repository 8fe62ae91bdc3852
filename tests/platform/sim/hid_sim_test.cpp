// The simulated HID device as a user meets it through "sim-hid:…": its image
// file, its command log and its presence, driven through the transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "machine/hid/hid_commands.h"
#include "machine/hid/hid_region.h"
#include "platform/sim/hid_sim_backend.h"
#include "platform/sim/hid_sim_flash.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "zef_common/mem.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The device is created on a raw pointer to the backend. Members are destroyed in reverse order,
// so declaring the backend first keeps it alive until the device is gone.
struct Opened {
  std::unique_ptr<ZEF_SimHidBackend> backend;
  std::unique_ptr<ZEF_HidDevice> device;
};

// On a refused text both pointers stay null after the failure is recorded, which is why some
// callers assert on sim.device before going on.
Opened openSim(const std::string& deviceText) {
  Opened o;
  auto opened = ZEF_Sim_openHid(deviceText);
  EXPECT_TRUE(opened) << opened.error();
  if (!opened) return o;
  o.backend = std::move(*opened);
  o.device = ZEF_HidDevice_create(o.backend.get());
  // Set before the open so that a simulator that does not answer costs a test 50 ms per wait.
  o.device->timeoutMs = 50;
  EXPECT_EQ(ZEF_HidDevice_open(o.device.get(), o.backend->firstPath()), 1);
  // This query is a real command: it becomes the first line of a log and counts towards
  // unplug-after.
  o.device->firmwareVersion = ZEF_HidDevice_version(o.device.get());
  return o;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Made whole under a name of its own and then put in place: the folder holds
// the image alone afterwards. An empty image and a part left by a run killed
// while making one are made whole the same way.
TEST(SimHidImage, MissingOrEmptyImageIsMadeBlankAndWhole) {
  struct Case {
    const char* name;
    bool emptyImage;
    bool leftoverPart;
  };
  for (const Case c : {Case{"missing", false, false}, Case{"empty", true, false},
                       Case{"a killed run's part", false, true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto image = dir / "flash.bin";
    if (c.emptyImage) writeFile(image, {});
    const auto part = dir / "flash.bin.partial-1-1";
    if (c.leftoverPart) writeFile(part, std::vector<std::uint8_t>(0x100, 0xFF));
    {
      Opened sim = openSim("sim-hid:" + image.string() + ",capacity=0x3000");
      ASSERT_TRUE(sim.device);
      EXPECT_EQ(ZEF_HidDevice_capacity(sim.device.get()), 0x3000u);
    }
    EXPECT_EQ(readFile(image), std::vector<std::uint8_t>(0x3000, 0xFF));
    std::vector<std::string> expected{"flash.bin"};
    // Its maker, process 1, runs on Linux (init); Windows has no such process, so there the
    // part is a dead run's and goes.
    if (c.leftoverPart && !testsupport::kWindows) expected.push_back(part.filename().string());
    EXPECT_EQ(namesIn(dir.path()), expected);
  }
}

// What a command stores and erases lands in the image as it happens and is
// read back from there (a write by someone else shows at once), across
// pages, for a flash kept in memory the same way.
TEST(SimHidFlash, WorksOnItsImageInPlace) {
  for (const bool withImage : {true, false}) {
    SCOPED_TRACE(withImage ? "image" : "memory");
    TempDir dir;
    constexpr std::uint32_t kCapacity = 5 * 4096 + 100;  // a short last page
    std::string error;
    auto flash =
        ZEF_SimHidFlash::open(withImage ? (dir / "f.img").string() : "", kCapacity, &error);
    ASSERT_TRUE(flash) << error;
    std::vector<std::uint8_t> model(kCapacity, 0xFF);
    const auto check = [&](std::uint64_t at, std::size_t n) {
      std::vector<std::uint8_t> out(n);
      flash->read(at, out);
      std::vector<std::uint8_t> expected(n, 0xFF);
      for (std::size_t i = 0; i < n && at + i < kCapacity; ++i) expected[i] = model[at + i];
      EXPECT_EQ(out, expected) << "at " << at << ", " << n;
    };
    const auto store = [&](std::uint64_t at, std::size_t n, std::uint8_t seed) {
      std::vector<std::uint8_t> data(n);
      for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
      ASSERT_TRUE(flash->store(at, data));
      std::copy(data.begin(), data.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
    };
    check(4000, 64);     // a page read and kept
    store(4090, 20, 1);  // into that page and the next
    check(4000, 200);
    store(0, 5000, 2);
    check(4096 - 32, 64);
    ASSERT_TRUE(flash->erase(4096, 4096));
    std::fill_n(model.begin() + 4096, 4096, 0xFF);
    check(4090, 20);
    store(kCapacity - 50, 50, 3);
    check(kCapacity - 80, 200);  // past the capacity: 0xFF
    EXPECT_FALSE(flash->store(kCapacity - 10, std::vector<std::uint8_t>(11)));
    EXPECT_FALSE(flash->erase(kCapacity, 1));
    check(0, kCapacity);
    if (!withImage) continue;
    EXPECT_EQ(readFile(dir / "f.img"), model);
    std::fstream outside(dir / "f.img", std::ios::binary | std::ios::in | std::ios::out);
    outside.seekp(3 * 4096 + 5);
    outside.put(0x42);
    outside.close();
    model[3 * 4096 + 5] = 0x42;
    check(3 * 4096, 16);
  }
}

TEST(SimHidImage, WritesAndErasesReachTheFileAndSurviveAReopen) {
  TempDir dir;
  const auto image = dir / "flash.bin";
  std::vector<std::uint8_t> data(0x2000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
  {
    Opened sim = openSim("sim-hid:" + image.string() + ",capacity=0x4000");
    // Fills 0x1000 to 0x2FFF. The last argument is the byte sum of the data sent.
    ASSERT_EQ(ZEF_HidDevice_writeMemory(sim.device.get(), 0x1000, data.data(), 0x2000, 0, 0,
                                        ZEF_Mem_byteSum(data.data(), data.size())),
              ZEF_HID_OK);
    // Erases the second half of what was just written, so 0x1000 to 0x1FFF keeps its data and
    // 0x2000 to 0x2FFF goes back to 0xFF.
    ASSERT_EQ(ZEF_HidDevice_erase(sim.device.get(), 0x2000, 0x1000), ZEF_HID_OK);
  }
  std::vector<std::uint8_t> expected(0x4000, 0xFF);
  std::copy(data.begin(), data.begin() + 0x1000, expected.begin() + 0x1000);
  EXPECT_EQ(readFile(image), expected);

  // An existing image keeps its size whatever capacity is asked for.
  Opened again = openSim("sim-hid:" + image.string() + ",capacity=0x100000");
  EXPECT_EQ(ZEF_HidDevice_capacity(again.device.get()), 0x4000u);
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(ZEF_HidDevice_readMemory(again.device.get(), 0x1000, back.data(), 0x1000, 0),
            ZEF_HID_OK);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

TEST(SimHidImage, RefusesWhatIsNotAPlainFile) {
  TempDir dir;
  const auto folder = ZEF_Sim_openHid("sim-hid:" + dir.path().string());
  EXPECT_FALSE(folder);
  EXPECT_FALSE(folder.error().empty());
  // The path exists and can be opened, so the refusal has to come from looking at the kind of
  // file.
  const auto device = ZEF_Sim_openHid("sim-hid:/dev/null");
  EXPECT_FALSE(device);
  EXPECT_NE(device.error().find("regular file"), std::string::npos) << device.error();
  // A missing image is created, but missing parent folders are not.
  const auto missing = ZEF_Sim_openHid("sim-hid:" + (dir / "no/such/dir/img").string());
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

// Keeps the lines as text, because parsing them as JSON would lose the blanks and the key order
// that the log test compares.
std::vector<std::string> rawLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(SimHidLog, OneLinePerCommand) {
  TempDir dir;
  const auto log = dir / "cmds.jsonl";
  Opened sim =
      openSim("sim-hid:" + (dir / "img").string() + ",capacity=0x2000,log=" + log.string());
  ZEF_HidDevice* d = sim.device.get();
  std::vector<std::uint8_t> data(1000, 0x5A);
  // The input has 1000 bytes and the writes below take 1024 from the result, so the prepared
  // region must be longer than the data.
  const std::optional<ZEF_HidRegion> region = ZEF_HidRegion_prepare(data, false);
  ASSERT_EQ(
      ZEF_HidDevice_writeMemory(d, 0x1000, region->bytes.data(), 1024, 0, 1, region->checksum),
      ZEF_HID_OK);
  // 0x1F00 + 1024 is 0x2300, past the capacity of 0x2000. The device refuses the write and still
  // logs it, as the line with status 4.
  EXPECT_EQ(
      ZEF_HidDevice_writeMemory(d, 0x1F00, region->bytes.data(), 1024, 0, 0, region->checksum),
      ZEF_HID_ACK_FAILED);
  std::vector<std::uint8_t> back(256);
  ASSERT_EQ(ZEF_HidDevice_readMemory(d, 0x1000, back.data(), 256, 1), ZEF_HID_OK);
  ASSERT_EQ(ZEF_HidDevice_erase(d, 0, 0x1000), ZEF_HID_OK);
  ASSERT_EQ(ZEF_HidDevice_ping(d), 1);
  ASSERT_EQ(ZEF_HidDevice_reject(d), 1);
  ASSERT_EQ(ZEF_HidDevice_complete(d), 1);
  ASSERT_EQ(ZEF_HidDevice_capacity(d), 0x2000u);
  // Sends a frame by hand, without the checks and the waiting of the normal query. No
  // acknowledgement comes back, yet the command is logged with status 1.
  ASSERT_EQ(ZEF_HidDevice_sendFrame(d, ZEF_HID_VERSION, 1, 2, 0, 0, 0), 1);
  EXPECT_EQ(ZEF_HidDevice_receiveAck(d, nullptr), 0);

  const std::vector<std::string> raw = rawLines(log);
  // The open's version query, two writes, a read, an erase, ping, reject, complete, capacity and
  // the hand-sent version make ten.
  ASSERT_EQ(raw.size(), 10u);
  std::vector<nlohmann::json> lines;
  for (const std::string& line : raw) lines.push_back(nlohmann::json::parse(line));
  EXPECT_EQ(lines[0]["cmd"], "version");  // the open's own query
  // Exactly the documented form, blanks included.
  EXPECT_EQ(raw[1],
            "{\"cmd\": \"write\", \"code\": 243, \"address\": 4096, \"length\": 1024, "
            "\"plainLength\": 0, \"option\": 1, \"checksum\": " +
                std::to_string(region->checksum) + ", \"status\": 0}");
  EXPECT_EQ(lines[2]["status"], 4);
  EXPECT_EQ(lines[3]["cmd"], "read");
  EXPECT_EQ(lines[3]["address"], 0x1000);
  EXPECT_EQ(lines[3]["length"], 256);
  EXPECT_EQ(lines[4]["cmd"], "erase");
  EXPECT_EQ(lines[4]["length"], 0x1000);
  EXPECT_EQ(lines[5]["cmd"], "ping");
  EXPECT_EQ(lines[6]["cmd"], "reject");
  EXPECT_EQ(lines[7]["cmd"], "complete");
  EXPECT_EQ(lines[8]["cmd"], "capacity");
  EXPECT_EQ(lines[9]["cmd"], "version");
  EXPECT_EQ(lines[9]["status"], 1);
  // Commands without an address or a checksum carry those keys too, so a reader of the log can
  // count on the same eight.
  for (const auto& line : lines) EXPECT_EQ(line.size(), 8u);
}

TEST(SimHidBackend, UnpluggedDeviceLeavesTheList) {
  TempDir dir;
  // With unplug-after=2 the device is still listed after one report and gone with the second,
  // which is the ping below.
  Opened sim = openSim("sim-hid:" + (dir / "img").string() + ",capacity=4096,unplug-after=2");
  // The open's version query took report 1.
  const std::vector<HidBackendDevice> before = sim.backend->enumerate();
  ASSERT_EQ(before.size(), 1u);
  // The path is the prefix and the image alone; the options are not part of it.
  EXPECT_EQ(before[0].path, "sim-hid:" + (dir / "img").string());
  EXPECT_EQ(before[0].vendorId, 0x0416);
  EXPECT_EQ(before[0].productId, 0xB500);
  // The ping that triggers the unplugging gets no answer itself. Afterwards the list is empty and
  // the old path no longer opens.
  EXPECT_EQ(ZEF_HidDevice_ping(sim.device.get()), 0);
  EXPECT_TRUE(sim.backend->enumerate().empty());
  EXPECT_FALSE(sim.backend->open(before[0].path));
}

TEST(SimHidBackend, ReportsTheErrorOfABadSpec) {
  const auto opened = ZEF_Sim_openHid("sim-hid:x,speed=9");
  EXPECT_FALSE(opened);
  // The error has to name the offending key, so that a user can find it in a longer text.
  EXPECT_NE(opened.error().find("speed"), std::string::npos);
}

}  // namespace
