#include "machine/hid/hid_match.h"

#include <gtest/gtest.h>

#include "platform/sim/hid_sim_backend.h"

namespace {

TEST(HidMatch, PathRule) {
  struct Case {
    const char* path;
    int match;
  };
  // Vendor and product id must both fit, in either letter case; one wrong id is enough to fail.
  const Case cases[] = {
      {R"(\\?\hid#vid_0416&pid_b500#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 1},
      {R"(\\?\HID#VID_0416&PID_B500#7&1A2B3C&0&0000#{4D1E55B2})", 1},
      {R"(\\?\hid#vid_0416&pid_b501#7&1a2b3c)", 0},
      {R"(\\?\hid#vid_0417&pid_b500#7&1a2b3c)", 0},
      {"/dev/hidraw0", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEF_Hid_matchPath(c.path), c.match) << c.path;
}

TEST(HidMatch, IdsOfAPath) {
  struct Case {
    const char* path;
    bool carries;
    std::uint16_t vid, pid;
  };
  const Case cases[] = {
      {R"(\\?\HID#VID_0416&PID_B500&MI_00#7&1a2b)", true, 0x0416, 0xB500},
      // A USB interface name of the kind a device arrival carries.
      {R"(\\?\USB#VID_046d&PID_c52b#5&2f0a#{a5dcbf10-6530-11d2-901f-00c04fb951ed})", true, 0x046D,
       0xC52B},
      // The first well-formed pair counts; a broken one before it does not.
      {"vid_04x6&pid_b500 vid_1234&pid_abcd", true, 0x1234, 0xABCD},
      {"vid_0416&pid_b5", false, 0, 0},
      {"/dev/hidraw0", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ZEF_HidIds> ids = ZEF_Hid_pathIds(c.path);
    ASSERT_EQ(ids.has_value(), c.carries) << c.path;
    EXPECT_EQ(ZEF_Hid_pathCarriesIds(c.path), c.carries ? 1 : 0) << c.path;
    if (!ids) continue;
    EXPECT_EQ(ids->vendorId, c.vid) << c.path;
    EXPECT_EQ(ids->productId, c.pid) << c.path;
  }
}

TEST(HidMatch, IdsDecideForPathsWithoutThem) {
  struct Case {
    const char* path;
    std::uint16_t vid, pid;
    int match;
  };
  const Case cases[] = {
      {"/dev/hidraw0", 0x0416, 0xB500, 1},
      {"/dev/hidraw1", 0x0416, 0xB501, 0},
      {"/dev/hidraw2", 0x046D, 0xB500, 0},
      // A path that carries ids wins over what the backend reports.
      {R"(\\?\hid#vid_0416&pid_b501#1)", 0x0416, 0xB500, 0},
      {R"(\\?\HID#VID_0416&PID_B500#1)", 0x1234, 0x5678, 1},
      // "vid_" without a well-formed id pair does not count as carrying ids.
      {"/tmp/vid_zz&pid_b500", 0x0416, 0xB500, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZEF_Hid_matchInterface(c.path, c.vid, c.pid), c.match) << c.path;
}

// The framework builds a new fixture for each test, so backend and opened start empty.
struct ScanTest : ::testing::Test {
  std::shared_ptr<ZEF_SimHidDevice> makeDevice() {
    ZEF_SimHidOptions o;
    o.capacity = 4096;
    return ZEF_SimHidDevice::open(o, nullptr);
  }
  ZEF_SimHidBackend backend;
  std::vector<std::string> opened;
  ZEF_HidOpenFn open = [this](const std::string& path) {
    opened.push_back(path);
    return 0;  // the open's own result does not change the count
  };
};

TEST_F(ScanTest, OpensOnlyTheFirstMatchingInterface) {
  // The first entry has foreign ids and is passed over. The other two match, yet one path is
  // opened and the result is 1, so the scan stops at its first match.
  backend.add("/dev/hidraw0", makeDevice(), 0x046D, 0xC52B);
  backend.add("/dev/hidraw1", makeDevice());
  backend.add("/dev/hidraw2", makeDevice());
  EXPECT_EQ(ZEF_Hid_scan(&backend, open), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"/dev/hidraw1"});
}

TEST_F(ScanTest, NoneMatching) {
  backend.add("/dev/hidraw0", makeDevice(), 0x046D, 0xC52B);
  EXPECT_EQ(ZEF_Hid_scan(&backend, open), 0);
  EXPECT_EQ(ZEF_Hid_scan(nullptr, open), 0);
  EXPECT_EQ(ZEF_Hid_scan(&backend, nullptr), 0);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ScanTest, UnpluggedDeviceIsNotFound) {
  auto gone = makeDevice();
  // An unplugged device drops out of the backend's list, so the first entry is passed over
  // although its ids would match.
  gone->unplug();
  backend.add("/dev/hidraw0", gone);
  backend.add("/dev/hidraw1", makeDevice());
  EXPECT_EQ(ZEF_Hid_scan(&backend, open), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"/dev/hidraw1"});
}

}  // namespace
