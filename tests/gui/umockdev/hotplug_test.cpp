// Hot-plug through the real backends: umockdev adds and removes a hidraw
// device and a USB stick, and the real window follows them through the udev
// monitor (with a mount table of the test's own), hidapi and the Linux drive
// backend, as it does on a desktop. The HID device's other end is the
// simulator's device model; the stick's mount point is a simulated disk
// device's folder. Runs under umockdev-wrapper; without it the tests skip.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "app/window_layer.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/events/udev_device_events.h"
#include "platform/hid/hidapi_backend.h"
#include "support/gui_app.h"
#include "support/umockdev_hid.h"

namespace {

using guitest::GuiApp;
using guitest::GuiOptions;
using guitest::waitFor;

constexpr const char* kHid =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001";
constexpr const char* kHidraw =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001/hidraw/hidraw0";
constexpr const char* kStickDisk =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
constexpr const char* kStickPartition =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/"
    "sdb1";

// A Jieli USB stick: its USB device, the SCSI device with the vendor text,
// the removable disk and its partition.
constexpr const char* kStick =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "A: idVendor=4a4c\n"
    "A: idProduct=0001\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_interface\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=JL  DEVI\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb\n"
    "N: sdb\n"
    "L: device=../../../6:0:0:0\n"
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

constexpr const char* kBaseTable = "sysfs /sys sysfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n";

class Hotplug : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::underUmockdev()) GTEST_SKIP() << "needs umockdev-wrapper";
    testbed_ = umockdev_testbed_new();
    ioctl_ = umockdev_ioctl_base_new();
    g_signal_connect(ioctl_, "handle-ioctl", G_CALLBACK(testsupport::onIoctl), nullptr);
  }
  void TearDown() override {
    gui_.reset();
    pump_.reset();
    if (ioctl_) g_object_unref(ioctl_);
    if (testbed_) g_object_unref(testbed_);
  }

  // The window over the real backends, with no device plugged in yet.
  void start() {
    tables_ = std::make_unique<testsupport::TempDir>();
    writeTable(kBaseTable);
    GuiOptions options;
    options.hid = ZEF_HidBackend_createHidapi();
    ZEF_LinuxDriveOptions drives;
    drives.mountTable = table();
    options.drives = ZEF_DriveBackend_createLinux(drives);
    ZEF_UdevEventOptions events;
    events.mountTable = table();
    events.mountPollInterval = std::chrono::milliseconds(10);
    options.events = ZEF_DeviceEvents_createUdev(events);
    ASSERT_TRUE(options.hid && options.drives && options.events);
    gui_ = std::make_unique<GuiApp>(options);
    ASSERT_TRUE(gui_->start());
    ASSERT_EQ(gui_->title(), gui_->noMachineTitle());
  }
  std::filesystem::path table() const { return *tables_ / "mounts"; }
  // Replaced in one step, as the kernel's table changes.
  void writeTable(const std::string& text) {
    std::ofstream(*tables_ / "mounts.new") << text;
    std::filesystem::rename(*tables_ / "mounts.new", table());
  }
  void add(const std::string& description) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
        << (error ? error->message : "");
  }

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* ioctl_ = nullptr;
  std::unique_ptr<testsupport::TempDir> tables_;
  std::unique_ptr<testsupport::Pump> pump_;
  std::unique_ptr<GuiApp> gui_;
};

TEST_F(Hotplug, AHidrawDeviceIsShownWhenAddedAndGoneWhenRemoved) {
  start();
  // Plugged in: the node, its answers and its "add".
  add(testsupport::deviceDescription());
  GError* error = nullptr;
  ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed_, "/dev/hidraw0", ioctl_, &error))
      << (error ? error->message : "");
  ZEF_SimHidOptions model;
  model.capacity = 0x100000;
  pump_ = std::make_unique<testsupport::Pump>(umockdev_testbed_get_dev_fd(testbed_, "/dev/hidraw0"),
                                              ZEF_SimHidDevice::open(model, nullptr));
  umockdev_testbed_uevent(testbed_, kHidraw, "add");
  ASSERT_TRUE(waitFor([&] { return gui_->title() == gui_->connectedTitle(); }));
  EXPECT_TRUE(gui_->enabled(ZEF_ID_OPEN));
  EXPECT_TRUE(gui_->enabled(ZEF_ID_SETTING));

  // Pulled: the "remove" comes after sysfs lost the node, as a real one does.
  umockdev_testbed_uevent(testbed_, kHidraw, "remove");
  umockdev_testbed_remove_device(testbed_, kHidraw);
  umockdev_testbed_remove_device(testbed_, kHid);
  ASSERT_TRUE(waitFor([&] { return gui_->title() == gui_->noMachineTitle(); }));
  EXPECT_FALSE(gui_->enabled(ZEF_ID_OPEN));
  EXPECT_FALSE(gui_->enabled(ZEF_ID_SETTING));
}

TEST_F(Hotplug, AStickIsShownOnceMountedAndGoneWhenItsMountGoes) {
  start();
  // The drive's contents: a simulated disk device's folder is the mount point.
  ZEF_SimDiskOptions disk;
  disk.folder = (*tables_ / "media" / "JL STICK").string();
  std::string why;
  std::shared_ptr<ZEF_SimDiskDevice> contents = ZEF_SimDiskDevice::open(disk, &why);
  ASSERT_NE(contents, nullptr) << why;

  // Plugged in: block devices arrive, but nothing is mounted yet.
  add(kStick);
  guitest::pump(200);
  EXPECT_EQ(gui_->title(), gui_->noMachineTitle());
  // Mounted: the drive is usable and the window connects it.
  writeTable(std::string(kBaseTable) + "/dev/sdb1 " + (*tables_ / "media").string() +
             "/JL\\040STICK vfat rw 0 0\n");
  ASSERT_TRUE(waitFor([&] { return gui_->title() == gui_->connectedTitle(); }));
  EXPECT_TRUE(gui_->enabled(ZEF_ID_OPEN));

  // Pulled: the mount goes, then the devices.
  writeTable(kBaseTable);
  umockdev_testbed_uevent(testbed_, kStickPartition, "remove");
  umockdev_testbed_uevent(testbed_, kStickDisk, "remove");
  ASSERT_TRUE(waitFor([&] { return gui_->title() == gui_->noMachineTitle(); }));
  EXPECT_FALSE(gui_->enabled(ZEF_ID_OPEN));
}

}  // namespace
