// Device arrivals and removals for the main window, with no Qt and no OS
// header. A source names what to watch (watches(), fixed for the source's
// life): file descriptors on Linux, waitable handles on Windows. The GUI
// watches each one in its event loop and, on the GUI thread, calls drain()
// whenever one is ready. drain() reads what
// is pending without blocking and returns the events in the order they
// happened (often none: a ready descriptor need not mean an event of ours).
// An ordinary watch is ready when readable (QSocketNotifier::Read). A
// priority watch is ready on POLLPRI only (QSocketNotifier::Exception): the
// kernel's mount table is always readable and signals a change that way, so
// it must never be watched for reading.
//
// The interface classes are the main window's: 1 USB device, 2 volume,
// 3 disk, 4 HID, 5 network. The Linux source
// (platform/events/udev_device_events.h) maps:
//   hidraw node added / removed  -> 4 HID arrival / removal; the path is the
//       node ("/dev/hidraw0", as hidapi lists it, so ZEF_Hid_matchInterface
//       judges it by the ids) and the ids are those of the node's HID (or
//       USB) parent; a removal carries the ids remembered from the node's
//       arrival or from the source's start, since its sysfs entry is gone.
//   block disk or partition added -> 2 volume arrival (the window scans);
//   block disk removed -> 3 disk removal (the window re-checks a disk
//       machine); block partition removed -> 2 volume removal (nothing).
//   usb device added / removed   -> 1 USB device, with its ids.
//   a new mount of a device path -> 2 volume arrival, path the mount's
//       source: a drive is usable only once it is mounted;
//   a mount of a device path gone -> 3 disk removal, path the source: a disk
//       machine on an unmounted drive must be re-checked, or it would write
//       into the empty mount point.
// 5 network never comes from it. The Windows source
// (platform/events/win32_device_events.h) is a hidden window registered for
// the five interface classes: a device interface's arrival or removal gives
// its class (one outside the table counts as 2) and its interface name (a
// HID or USB one carries "vid_XXXX&pid_XXXX", whose ids it also fills in);
// a volume's gives class 2 once per drive letter of its mask, path "E:\".
// Its handle is an event that its window's messages set, so the loop there
// waits on messages and handles together. The simulated source
// (sim_device_events.h) delivers what a test injects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The interface class numbers of ZEF_DeviceEvent::interfaceClass.
enum ZEF_DeviceClass : int {
  ZEF_DEVICE_USB = 1,
  ZEF_DEVICE_VOLUME = 2,
  ZEF_DEVICE_DISK = 3,
  ZEF_DEVICE_HID = 4,
  ZEF_DEVICE_NETWORK = 5,
};

struct ZEF_DeviceEvent {
  enum class Kind { arrival, removal };
  Kind kind = Kind::arrival;
  int interfaceClass = ZEF_DEVICE_VOLUME;
  std::string path;
  // Known for HID and USB devices; 0 otherwise.
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;

  friend bool operator==(const ZEF_DeviceEvent&, const ZEF_DeviceEvent&) = default;
};

struct ZEF_EventWatch {
  // Linux: a descriptor; -1 on Windows.
  int fd = -1;
  // Ready on POLLPRI (an exception notifier), never watched for reading.
  bool priority = false;
  // Windows: a waitable handle (a HANDLE as an integer), signalled while
  // events wait; 0 on Linux.
  std::intptr_t handle = 0;

  friend bool operator==(const ZEF_EventWatch&, const ZEF_EventWatch&) = default;
};

class ZEF_DeviceEventSource {
 public:
  virtual ~ZEF_DeviceEventSource() = default;
  // The descriptors stay open and the same until the source is destroyed.
  virtual std::vector<ZEF_EventWatch> watches() = 0;
  // Never blocks; call it on the thread that handles the events.
  virtual std::vector<ZEF_DeviceEvent> drain() = 0;
};

// "arrival HID /dev/hidraw0 0416:b500", for logs and test messages.
std::string ZEF_DeviceEvent_describe(const ZEF_DeviceEvent& event);
