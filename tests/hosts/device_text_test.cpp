// The --device texts, parsed in process: which kind each names, the path it
// carries, and the reason for a text that names none. Opening a device is
// covered by the command tests.
#include "hosts/device_text.h"
#include "app/device_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "support/platform.h"

namespace {

TEST(DeviceText, EachKindWithItsPath) {
  struct Case {
    const char* text;
    ZEF_DeviceSpecKind kind;
    const char* path;
  };
  const Case cases[] = {
      {"hid", ZEF_DeviceSpecKind::hidFirst, ""},
      {"hid:/dev/hidraw3", ZEF_DeviceSpecKind::hidPath, "/dev/hidraw3"},
      {"sim-hid:flash.img,capacity=0x40000", ZEF_DeviceSpecKind::simHid, ""},
      {"disk:/media/u/DEVICE", ZEF_DeviceSpecKind::disk, "/media/u/DEVICE"},
      // A mount point keeps its commas: only the simulators take options.
      {"disk:/media/u/A,B", ZEF_DeviceSpecKind::disk, "/media/u/A,B"},
      {"sim-disk:drive,vendor=qorvAB12", ZEF_DeviceSpecKind::simDisk, ""},
  };
  for (const Case& c : cases) {
    const auto device = ZEF_DeviceSpec_parse(c.text);
    ASSERT_TRUE(device) << c.text << ": " << device.error();
    EXPECT_EQ(device->kind, c.kind) << c.text;
    EXPECT_EQ(device->path, c.path) << c.text;
    EXPECT_EQ(device->text, c.text);
  }
}

TEST(DeviceText, RefusedWithAReason) {
  struct Case {
    const char* text;
    const char* reasonHas;
  };
  const Case cases[] = {
      {"", "unknown device ''"},
      {"HID", "unknown device 'HID'"},
      {"usb:1", "unknown device 'usb:1'"},
      {"hid:", "interface path"},
      {"disk:", ZEF_DeviceForms_ofSystem().diskNeeds.data()},
      // The simulators' own option errors come through.
      {"sim-hid:", ""},
      {"sim-hid:x,color=red", ""},
      {"sim-disk:d,mode=tape", ""},
  };
  for (const Case& c : cases) {
    const auto device = ZEF_DeviceSpec_parse(c.text);
    ASSERT_FALSE(device) << c.text;
    EXPECT_FALSE(device.error().empty()) << c.text;
    EXPECT_NE(device.error().find(c.reasonHas), std::string::npos)
        << c.text << ": " << device.error();
  }
}

// One interface of the system's HID backend, as hid:PATH gives it to the
// desktop program, is locked as the system's backend locks it: a second
// Tarnlo still meets this one there.
TEST(DeviceText, OneHidInterfaceIsLockedAsTheSystemLocksIt) {
  const auto device = ZEF_DeviceSpec_parse(
      testsupport::kWindows ? R"(hid:\\?\hid#vid_0416&pid_b500#1#{x})" : "hid:/dev/hidraw3");
  ASSERT_TRUE(device) << device.error();
  const ZEF_Result<ZEF_DeviceBackends> backends = ZEF_DeviceSpec_backends(*device);
  ASSERT_TRUE(backends) << backends.error();
  ASSERT_TRUE(backends->hid);
  EXPECT_EQ(backends->hid->lockPath(device->path), device->path);
  EXPECT_EQ(backends->hid->lockPath("/dev/hidraw4"), "");
}

}  // namespace
