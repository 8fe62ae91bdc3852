// A HID device of this program (0416:b500) as umockdev emulates it: the
// sysfs description of its hid device and hidraw node, the ioctls hidapi
// asks at open, and the device's side of the node served by the
// simulator's device model. Include it in a program run under
// umockdev-wrapper.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, which defines the request macros it uses.
#include <linux/hidraw.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "machine/hid/hid_frame.h"
#include "platform/sim/hid_sim_device.h"

namespace testsupport {

// Whether the program runs under umockdev-wrapper (its LD_PRELOAD).
inline bool underUmockdev() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::string_view(preload).find("umockdev") != std::string_view::npos;
}

// A vendor-defined collection with one 64-byte input and one 64-byte output
// report, without report ids, as the devices describe themselves.
inline constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

inline std::string deviceDescription() {
  std::string hex;
  char byte[3];
  for (std::uint8_t b : kReportDescriptor) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    hex += byte;
  }
  return "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001\n"
         "E: DRIVER=hid-generic\n"
         "E: HID_ID=0003:00000416:0000B500\n"
         "E: HID_NAME=Tarnlo test device\n"
         "E: HID_UNIQ=TL0001\n"
         "E: SUBSYSTEM=hid\n"
         "H: report_descriptor=" +
         hex +
         "\n\n"
         "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:0416:B500.0001/hidraw/hidraw0\n"
         "N: hidraw0\n"
         "L: device=../../../0003:0416:B500.0001\n"
         "E: DEVNAME=/dev/hidraw0\n"
         "E: MAJOR=240\n"
         "E: MINOR=0\n"
         "E: SUBSYSTEM=hidraw\n";
}

// hidapi asks the node for its report descriptor when it opens it.
inline gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  if (request == HIDIOCGRDESCSIZE) {
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
    if (!data) return FALSE;
    const int size = sizeof kReportDescriptor;
    std::memcpy(data->data, &size, sizeof size);
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }
  if (request == HIDIOCGRDESC) {
    UMockdevIoctlData* data =
        umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
    if (!data) return FALSE;
    hidraw_report_descriptor descriptor{};
    descriptor.size = sizeof kReportDescriptor;
    std::memcpy(descriptor.value, kReportDescriptor, sizeof kReportDescriptor);
    std::memcpy(data->data, &descriptor, sizeof descriptor);
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }
  umockdev_ioctl_client_complete(client, -1, ENOTTY);
  return TRUE;
}

// The device's side of the node: a byte stream that carries each host
// report as 65 bytes (report id 0 first) and each device report as 64.
class Pump {
 public:
  Pump(int fd, std::shared_ptr<ZEF_SimHidDevice> model) : fd_(fd), model_(std::move(model)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Pump() {
    stop_ = true;
    thread_.join();
  }

 private:
  bool waitFor(short events) {
    while (!stop_) {
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, 20);
      if (r > 0 && (p.revents & events) != 0) return true;
      // Hung up: the host has not opened the node yet (the test opens it
      // after starting the pump) or has closed it; it may open it again.
      if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) return false;
      if (r > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }
  void run() {
    std::uint8_t report[kHidReportSize];
    std::size_t have = 0;
    while (waitFor(POLLIN)) {
      const ssize_t n = ::read(fd_, report + have, sizeof report - have);
      if (n <= 0) continue;
      have += static_cast<std::size_t>(n);
      if (have < sizeof report) continue;
      have = 0;
      model_->hostReport(std::span(report).subspan(1));
      ZEF_SimHidDevice::Report out;
      while (model_->deviceReport(out)) {
        for (std::size_t sent = 0; sent < out.size();) {
          if (!waitFor(POLLOUT)) return;
          const ssize_t w = ::write(fd_, out.data() + sent, out.size() - sent);
          if (w > 0) sent += static_cast<std::size_t>(w);
        }
      }
    }
  }

  int fd_;
  std::shared_ptr<ZEF_SimHidDevice> model_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testsupport
