// The libudev event source under umockdev: hidraw, block and usb devices
// come and go through emulated uevents, and the mount table is a file of the
// test's own. Events are collected as the GUI would: poll the source's
// watches, then drain. Runs under umockdev-wrapper; without it the tests skip.
#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events/event_print.h"
#include "platform/events/udev_device_events.h"

namespace {

using Kind = ZEF_DeviceEvent::Kind;
using Events = std::vector<ZEF_DeviceEvent>;

constexpr const char* kUsbDevice = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
constexpr const char* kUsbInterface = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0";
constexpr const char* kHid =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001";
constexpr const char* kHidraw =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001/hidraw/hidraw0";
constexpr const char* kDisk =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
constexpr const char* kPartition =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/"
    "sdb1";

// A HID device of the given ids on USB device 1-1, with its hidraw node.
std::string hidDevices(const char* hidId, const char* hidName) {
  return std::string(
             "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1\n"
             "E: SUBSYSTEM=usb\n"
             "E: DEVTYPE=usb_device\n"
             "E: PRODUCT=416/b500/100\n"
             "N: bus/usb/001/002\n"
             "E: DEVNAME=/dev/bus/usb/001/002\n"
             "A: idVendor=0416\n"
             "A: idProduct=b500\n"
             "\n"
             "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0\n"
             "E: SUBSYSTEM=usb\n"
             "E: DEVTYPE=usb_interface\n"
             "\n"
             "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/") +
         hidName +
         "\n"
         "E: SUBSYSTEM=hid\n"
         "E: HID_ID=" +
         hidId +
         "\n\n"
         "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/" +
         hidName +
         "/hidraw/hidraw0\n"
         "N: hidraw0\n"
         "E: DEVNAME=/dev/hidraw0\n"
         "E: SUBSYSTEM=hidraw\n";
}

constexpr const char* kStick =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "N: bus/usb/001/003\n"
    "E: DEVNAME=/dev/bus/usb/001/003\n"
    "A: idVendor=4a4c\n"
    "A: idProduct=0001\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=JL  DEVI\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb\n"
    "N: sdb\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=disk\n"
    "E: DEVNAME=/dev/sdb\n"
    "A: removable=1\n"
    "\n"
    "P: "
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1\n"
    "N: sdb1\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=partition\n"
    "E: DEVNAME=/dev/sdb1\n";

bool underWrapper() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::string_view(preload).find("umockdev") != std::string_view::npos;
}

class UdevEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!underWrapper()) GTEST_SKIP() << "needs umockdev-wrapper";
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnlo-events-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    writeTable("sysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
    testbed_ = umockdev_testbed_new();
  }
  void TearDown() override {
    source_.reset();
    if (testbed_) g_object_unref(testbed_);
    std::error_code ec;
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_, ec);
  }

  void add(const std::string& description) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
        << (error ? error->message : "");
  }
  void start() {
    ZEF_UdevEventOptions options;
    options.mountTable = tmp_ / "mounts";
    options.mountPollInterval = std::chrono::milliseconds(10);
    source_ = ZEF_DeviceEvents_createUdev(options);
    ASSERT_TRUE(source_);
  }
  // Replaced in one step, as the kernel's table changes: a reader never
  // sees half a table.
  void writeTable(const std::string& text) {
    std::ofstream(tmp_ / "mounts.new") << text;
    std::filesystem::rename(tmp_ / "mounts.new", tmp_ / "mounts");
  }
  void uevent(const char* syspath, const char* action) {
    umockdev_testbed_uevent(testbed_, syspath, action);
  }

  // What the GUI would see: poll the watches as the header says, drain on
  // every wake-up, until `count` events came or two seconds passed; then
  // one more short look, so that an unexpected extra event shows too.
  Events collect(std::size_t count) {
    Events events;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (events.size() < count && std::chrono::steady_clock::now() < until) {
      wait(50);
      for (ZEF_DeviceEvent& e : source_->drain()) events.push_back(std::move(e));
    }
    wait(30);
    for (ZEF_DeviceEvent& e : source_->drain()) events.push_back(std::move(e));
    return events;
  }
  void wait(int ms) {
    std::vector<pollfd> fds;
    for (const ZEF_EventWatch& w : source_->watches()) {
      fds.push_back({w.fd, static_cast<short>(w.priority ? POLLPRI : POLLIN), 0});
    }
    (void)::poll(fds.data(), fds.size(), ms);
  }

  std::filesystem::path tmp_;
  UMockdevTestbed* testbed_ = nullptr;
  std::unique_ptr<ZEF_DeviceEventSource> source_;
};

TEST_F(UdevEvents, AHidrawNodeComesAndGoesWithItsParentsIds) {
  start();
  // Adding sends each device's "add": the USB interface is no device of
  // its own, nor is the HID device (its hidraw node stands for it).
  add(hidDevices("0003:00000416:0000B500", "0003:0416:B500.0001"));
  uevent(kHidraw, "change");  // neither arrival nor removal
  Events events = collect(2);
  ASSERT_EQ(events, (Events{{Kind::arrival, 1, "/dev/bus/usb/001/002", 0x0416, 0xB500},
                            {Kind::arrival, 4, "/dev/hidraw0", 0x0416, 0xB500}}));

  // The removal is read after sysfs lost the node and its parents, as a
  // real one is: the ids come from the arrival.
  uevent(kHidraw, "remove");
  uevent(kUsbDevice, "remove");
  umockdev_testbed_remove_device(testbed_, kHidraw);
  umockdev_testbed_remove_device(testbed_, kHid);
  umockdev_testbed_remove_device(testbed_, kUsbInterface);
  umockdev_testbed_remove_device(testbed_, kUsbDevice);
  events = collect(2);
  EXPECT_EQ(events, (Events{{Kind::removal, 4, "/dev/hidraw0", 0x0416, 0xB500},
                            {Kind::removal, 1, "/dev/bus/usb/001/002", 0x0416, 0xB500}}));
}

TEST_F(UdevEvents, ANodePresentAtStartIsKnownAtItsRemoval) {
  add(hidDevices("0003:00000416:0000B500", "0003:0416:B500.0001"));
  start();
  uevent(kHidraw, "remove");
  umockdev_testbed_remove_device(testbed_, kHidraw);
  umockdev_testbed_remove_device(testbed_, kHid);
  const Events events = collect(1);
  EXPECT_EQ(events, (Events{{Kind::removal, 4, "/dev/hidraw0", 0x0416, 0xB500}}));
}

// Another vendor's HID device: its own ids, which the window does not match.
TEST_F(UdevEvents, AnotherVendorsHidDeviceCarriesItsOwnIds) {
  start();
  const std::string otherHid = std::string(kUsbInterface) + "/0003:046D:C52B.0002";
  add(hidDevices("0003:0000046D:0000C52B", "0003:046D:C52B.0002"));
  Events events = collect(2);
  ASSERT_EQ(events, (Events{{Kind::arrival, 1, "/dev/bus/usb/001/002", 0x0416, 0xB500},
                            {Kind::arrival, 4, "/dev/hidraw0", 0x046D, 0xC52B}}));
  uevent((otherHid + "/hidraw/hidraw0").c_str(), "remove");
  umockdev_testbed_remove_device(testbed_, (otherHid + "/hidraw/hidraw0").c_str());
  umockdev_testbed_remove_device(testbed_, otherHid.c_str());
  umockdev_testbed_remove_device(testbed_, kUsbInterface);
  umockdev_testbed_remove_device(testbed_, kUsbDevice);
  events = collect(1);
  EXPECT_EQ(events, (Events{{Kind::removal, 4, "/dev/hidraw0", 0x046D, 0xC52B}}));
}

// A node gone (with its parents) before the source reads its arrival: no
// ids to give, and nothing remembered for its removal. (The USB device's
// ids travel in its event.)
TEST_F(UdevEvents, ANodeGoneBeforeItsParentIsReadHasNoIds) {
  start();
  add(hidDevices("0003:00000416:0000B500", "0003:0416:B500.0001"));
  uevent(kHidraw, "remove");
  umockdev_testbed_remove_device(testbed_, kHidraw);
  umockdev_testbed_remove_device(testbed_, kHid);
  umockdev_testbed_remove_device(testbed_, kUsbInterface);
  umockdev_testbed_remove_device(testbed_, kUsbDevice);
  const Events events = collect(3);
  EXPECT_EQ(events, (Events{{Kind::arrival, 1, "/dev/bus/usb/001/002", 0x0416, 0xB500},
                            {Kind::arrival, 4, "/dev/hidraw0", 0, 0},
                            {Kind::removal, 4, "/dev/hidraw0", 0, 0}}));
}

TEST_F(UdevEvents, BlockDevicesArriveAsVolumesAndTheDiskLeavesAsADisk) {
  start();
  add(kStick);  // the SCSI device in between is no event
  Events events = collect(3);
  ASSERT_EQ(events, (Events{{Kind::arrival, 1, "/dev/bus/usb/001/003", 0x4A4C, 0x0001},
                            {Kind::arrival, 2, "/dev/sdb", 0, 0},
                            {Kind::arrival, 2, "/dev/sdb1", 0, 0}}));

  uevent(kPartition, "remove");
  uevent(kDisk, "remove");
  events = collect(2);
  EXPECT_EQ(events,
            (Events{{Kind::removal, 2, "/dev/sdb1", 0, 0}, {Kind::removal, 3, "/dev/sdb", 0, 0}}));
}

TEST_F(UdevEvents, MountsOfDevicesArriveAsVolumesAndLeaveAsDisks) {
  start();
  EXPECT_TRUE(collect(0).empty());  // the mounts present at start are not news
  writeTable(
      "sysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/u/JL\\040STICK vfat rw 0 0\n"
      "tmpfs /run/x tmpfs rw 0 0\n");
  Events events = collect(1);
  ASSERT_EQ(events, (Events{{Kind::arrival, 2, "/dev/sdb1", 0, 0}}));

  writeTable("sysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n");
  events = collect(1);
  EXPECT_EQ(events, (Events{{Kind::removal, 3, "/dev/sdb1", 0, 0}}));
}

}  // namespace
