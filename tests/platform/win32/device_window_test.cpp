// The device window: WM_DEVICECHANGE records as the system sends them become
// the events of the main window's rules; the message loop's wait dispatches
// them and drains the sources whose handles are set (the simulated one's
// too).
#include "platform/events/device_window.h"

#include <windows.h>
// windows.h first.
#include <dbt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "device_window_of.h"
#include "platform/events/message_loop.h"
#include "platform/events/sim_device_events.h"

namespace {

using Kind = ZEF_DeviceEvent::Kind;

constexpr GUID kHidClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kDiskClass = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
constexpr GUID kOtherClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
const char kOursPath[] =
    R"(\\?\HID#VID_0416&PID_B500#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

std::vector<DWORD> interfaceRecord(const GUID& type, const std::wstring& name) {
  const std::size_t bytes =
      offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<DWORD> record(bytes / sizeof(DWORD) + 1, 0);
  auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
  r->dbcc_size = static_cast<DWORD>(bytes);
  r->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  r->dbcc_classguid = type;
  std::memcpy(r->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return record;
}

std::vector<DWORD> volumeRecord(DWORD mask) {
  std::vector<DWORD> record(sizeof(DEV_BROADCAST_VOLUME) / sizeof(DWORD) + 1, 0);
  auto* r = reinterpret_cast<DEV_BROADCAST_VOLUME*>(record.data());
  r->dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
  r->dbcv_devicetype = DBT_DEVTYP_VOLUME;
  r->dbcv_unitmask = mask;
  return record;
}

std::wstring wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// Every event the wait hands on within `turns` turns of at most 50 ms.
std::vector<ZEF_DeviceEvent> pump(ZEF_DeviceEventSource& source, int turns) {
  std::vector<ZEF_DeviceEvent> seen;
  for (int i = 0; i < turns; ++i) {
    ZEF_MessageLoop_wait({{&source, [&](const ZEF_DeviceEvent& e) { seen.push_back(e); }}}, 50);
  }
  return seen;
}

TEST(DeviceWindow, RecordsBecomeTheEventsOfTheWindowsRules) {
  std::string why;
  auto source = ZEF_DeviceEvents_createWindow(&why);
  ASSERT_TRUE(source) << why;
  ASSERT_EQ(source->watches().size(), 1u);
  EXPECT_NE(source->watches()[0].handle, 0);
  const HWND window = deviceWindowOf(GetCurrentProcessId());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));

  struct Case {
    WPARAM change;
    std::vector<DWORD> record;
    std::vector<ZEF_DeviceEvent> events;
  };
  const std::string usb = R"(\\?\USB#VID_046D&PID_C52B#5&2f0a)";
  const Case cases[] = {
      {DBT_DEVICEARRIVAL,
       interfaceRecord(kHidClass, wide(kOursPath)),
       {{Kind::arrival, ZEF_DEVICE_HID, kOursPath, 0x0416, 0xB500}}},
      {DBT_DEVICEREMOVECOMPLETE,
       interfaceRecord(kHidClass, wide(kOursPath)),
       {{Kind::removal, ZEF_DEVICE_HID, kOursPath, 0x0416, 0xB500}}},
      {DBT_DEVICEREMOVECOMPLETE,
       interfaceRecord(kDiskClass, L"\\\\?\\USBSTOR#Disk&Ven_JL"),
       {{Kind::removal, ZEF_DEVICE_DISK, R"(\\?\USBSTOR#Disk&Ven_JL)", 0, 0}}},
      // A class outside the table counts as a volume.
      {DBT_DEVICEARRIVAL,
       interfaceRecord(kOtherClass, wide(usb.c_str())),
       {{Kind::arrival, ZEF_DEVICE_VOLUME, usb, 0x046D, 0xC52B}}},
      // A volume record: one event per drive letter of its mask.
      {DBT_DEVICEARRIVAL,
       volumeRecord((1u << 4) | (1u << 6)),
       {{Kind::arrival, ZEF_DEVICE_VOLUME, "E:\\", 0, 0},
        {Kind::arrival, ZEF_DEVICE_VOLUME, "G:\\", 0, 0}}},
      // Other changes mean nothing to the window.
      {DBT_DEVICEQUERYREMOVE, interfaceRecord(kHidClass, wide(kOursPath)), {}},
      {DBT_DEVNODES_CHANGED, {}, {}},
  };
  for (const Case& c : cases) {
    const LPARAM data = c.record.empty() ? 0 : reinterpret_cast<LPARAM>(c.record.data());
    EXPECT_EQ(SendMessageW(window, WM_DEVICECHANGE, c.change, data), TRUE);
    EXPECT_EQ(pump(*source, 1), c.events) << "change " << c.change;
  }
  // A record that claims less than its header is not read.
  std::vector<DWORD> shortRecord = interfaceRecord(kHidClass, wide(kOursPath));
  reinterpret_cast<DEV_BROADCAST_HDR*>(shortRecord.data())->dbch_size = 4;
  SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
               reinterpret_cast<LPARAM>(shortRecord.data()));
  EXPECT_TRUE(pump(*source, 1).empty());
}

TEST(MessageLoop, WaitsOnMessagesAndHandlesTogether) {
  auto sim = ZEF_SimDeviceEvents_create();
  ASSERT_TRUE(sim);
  std::vector<ZEF_DeviceEvent> seen;
  const std::vector<ZEF_MessageLoopSource> sources = {
      {sim.get(), [&](const ZEF_DeviceEvent& e) { seen.push_back(e); }}};
  EXPECT_EQ(ZEF_MessageLoop_wait(sources, 0).events, 0);

  // Injected on another thread, it wakes a wait with no limit.
  const ZEF_DeviceEvent unplug{Kind::removal, ZEF_DEVICE_HID, "sim-hid:x", 0x0416, 0xB500};
  std::thread injector([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim->inject(unplug);
  });
  ZEF_MessageLoopTurn turn = ZEF_MessageLoop_wait(sources, -1);
  injector.join();
  if (turn.events == 0) turn = ZEF_MessageLoop_wait(sources, 1000);
  EXPECT_EQ(seen, std::vector<ZEF_DeviceEvent>{unplug});
  EXPECT_EQ(ZEF_MessageLoop_wait(sources, 0).events, 0) << "drained: the handle is reset";

  // A thread's message wakes it too, and WM_QUIT ends the loop with its code.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
  turn = ZEF_MessageLoop_wait(sources, -1);
  EXPECT_TRUE(turn.quit);
  EXPECT_EQ(turn.quitCode, 7);
}

}  // namespace
