/*
 * Merges two sources into one list of events: messages of a libudev monitor, translated by map(),
 * and the changes found by the mount watch. The create function sets up the monitor first and
 * hands it to the source object, whose constructor then records the ids of the hidraw nodes
 * already present. That record, hidIds_, is kept up by map() as nodes come and go, since a removal
 * has to be described from what was learnt earlier. A source without a mount watch still delivers
 * the monitor's events.
 */
#include "platform/events/udev_device_events.h"

#include <libudev.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/events/mount_watch.h"
#include "zef_common/log.h"

namespace {

// One deleter for the four libudev types; the overload is chosen by the pointer, and each releases
// one reference.
struct UdevRelease {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevRelease>;
using MonitorPtr = std::unique_ptr<udev_monitor, UdevRelease>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevRelease>;
using DevicePtr = std::unique_ptr<udev_device, UdevRelease>;

using Ids = std::pair<std::uint16_t, std::uint16_t>;

// libudev returns null for a missing value, which becomes an empty view here. The view borrows the
// device's string, so it must not outlive the device.
std::string_view text(const char* value) {
  return value ? std::string_view(value) : std::string_view();
}

// A hex number of at most four digits (ids are 16 bits); none otherwise.
std::optional<std::uint16_t> hex16(std::string_view digits) {
  while (digits.size() > 4 && digits.front() == '0') digits.remove_prefix(1);
  // The leading zeros went first, so "0000B500" is "B500" by now and gives 0xb500, and "0000"
  // still gives 0. What is longer than four digits, such as "12345", would not fit into 16 bits.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    const int d = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<std::uint16_t>(value);
}

// Two ids at the given '/'- or ':'-separated fields of a property text:
// HID_ID "0003:00000416:0000B500" (fields 1, 2), PRODUCT "416/b500/100" (0, 1).
std::optional<Ids> idsIn(std::string_view value, char separator, std::size_t first) {
  std::vector<std::string_view> fields;
  // Empty fields are kept, so that the positions hold; a text without the separator is a single
  // field.
  while (true) {
    const std::size_t at = value.find(separator);
    fields.push_back(value.substr(0, at));
    if (at == std::string_view::npos) break;
    value.remove_prefix(at + 1);
  }
  // Both fields must exist: with first = 1, "0003:00000416:0000B500" has just the three that are
  // needed.
  if (fields.size() < first + 2) return std::nullopt;
  const auto vendor = hex16(fields[first]);
  const auto product = hex16(fields[first + 1]);
  if (!vendor || !product) return std::nullopt;
  return Ids{*vendor, *product};
}

std::optional<Ids> usbDeviceIds(udev_device* usb) {
  if (usb == nullptr) return std::nullopt;
  // The property travels with the monitor's message, so it can serve a removal as well; the
  // attributes below are read from sysfs, which needs the device to be there.
  if (auto ids = idsIn(text(udev_device_get_property_value(usb, "PRODUCT")), '/', 0)) return ids;
  const auto vendor = hex16(text(udev_device_get_sysattr_value(usb, "idVendor")));
  const auto product = hex16(text(udev_device_get_sysattr_value(usb, "idProduct")));
  if (!vendor || !product) return std::nullopt;
  return Ids{*vendor, *product};
}

// The ids of a hidraw node's HID device, else of the USB device it sits on.
// Both are found through sysfs: none once the node's entry is gone.
std::optional<Ids> hidrawIds(udev_device* node) {
  // The parent is owned by the child device: it gets no DevicePtr and is valid as long as node is.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr);
  if (hid != nullptr) {
    if (auto ids = idsIn(text(udev_device_get_property_value(hid, "HID_ID")), ':', 1)) return ids;
  }
  return usbDeviceIds(udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device"));
}

// The device node, or the sysfs path for a device without one. It is also the key of hidIds_, so
// the start-up scan and map() must both take it from here.
std::string pathOf(udev_device* device) {
  if (const char* node = udev_device_get_devnode(device)) return node;
  return std::string(text(udev_device_get_syspath(device)));
}

class UdevDeviceEvents : public ZEF_DeviceEventSource {
 public:
  UdevDeviceEvents(UdevPtr u, MonitorPtr monitor, std::unique_ptr<ZEF_MountWatch> mounts)
      : udev_(std::move(u)), monitor_(std::move(monitor)), mounts_(std::move(mounts)) {
    // The monitor is already receiving at this point. A node plugged in during the scan may be
    // seen twice, by the scan and as an "add" message, which just stores its ids again; scanning
    // before receiving could miss it.
    rememberPresentHidraw();
  }

  std::vector<ZEF_EventWatch> watches() override {
    // The monitor's descriptor is watched for reading; the mount watch says itself which kind of
    // readiness it needs.
    std::vector<ZEF_EventWatch> out{{udev_monitor_get_fd(monitor_.get()), false}};
    if (mounts_) out.push_back(mounts_->watch());
    return out;
  }

  // Empties both sources whichever descriptor was ready. Neither read waits, so a call with
  // nothing pending returns an empty list.
  std::vector<ZEF_DeviceEvent> drain() override {
    std::vector<ZEF_DeviceEvent> events;
    // The monitor's socket is non-blocking: null once nothing is pending.
    while (DevicePtr device{udev_monitor_receive_device(monitor_.get())}) {
      if (auto event = map(device.get())) events.push_back(std::move(*event));
    }
    if (mounts_) {
      for (ZEF_DeviceEvent& event : mounts_->drain()) events.push_back(std::move(event));
    }
    return events;
  }

 private:
  // A node present at start may be removed later, when its ids can no longer be read.
  void rememberPresentHidraw() {
    EnumeratePtr e(udev_enumerate_new(udev_.get()));
    // On failure the record stays empty, and the removal of such a node falls back on whatever
    // sysfs still tells.
    if (!e || udev_enumerate_add_match_subsystem(e.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(e.get()) < 0) {
      return;
    }
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
      DevicePtr device(udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
      // The node may have vanished between the scan and this lookup.
      if (!device) continue;
      if (auto ids = hidrawIds(device.get())) hidIds_[pathOf(device.get())] = *ids;
    }
  }

  // Translates one monitor message, or returns nothing when the window has no use for it. A hidraw
  // or USB event whose ids are unknown is still delivered, with both ids 0.
  std::optional<ZEF_DeviceEvent> map(udev_device* device) {
    const std::string_view action = text(udev_device_get_action(device));
    ZEF_DeviceEvent event;
    if (action == "add") {
      event.kind = ZEF_DeviceEvent::Kind::arrival;
    } else if (action == "remove") {
      event.kind = ZEF_DeviceEvent::Kind::removal;
    } else {
      return std::nullopt;  // change, bind, move: the mount table tells what matters
    }
    const bool arrival = event.kind == ZEF_DeviceEvent::Kind::arrival;
    const std::string_view subsystem = text(udev_device_get_subsystem(device));
    const std::string_view type = text(udev_device_get_devtype(device));
    event.path = pathOf(device);
    std::optional<Ids> ids;
    if (subsystem == "hidraw") {
      event.interfaceClass = ZEF_DEVICE_HID;
      const auto known = hidIds_.find(event.path);
      if (arrival) {
        ids = hidrawIds(device);
        if (ids) {
          // Assignment rather than insertion: node names are reused, and a new device at
          // /dev/hidraw0 must replace the ids of the one before it.
          hidIds_[event.path] = *ids;
        } else {
          // Gone before its parent could be read (or not a HID device of
          // any bus we know): the window cannot judge it and lets it be.
          ZEF_LOG("hidraw %s: no vendor and product id", event.path.c_str());
        }
      } else if (known != hidIds_.end()) {
        // Copied before the erase, which invalidates the iterator. Erasing keeps the ids from
        // being applied to a later device that gets the same node name.
        ids = known->second;
        hidIds_.erase(known);
      } else {
        ids = hidrawIds(device);
      }
    } else if (subsystem == "block" && (type == "disk" || type == "partition")) {
      // The condition groups as (arrival or partition), so just the removal of a whole disk gives
      // the disk class: removing sdb is a disk event, removing sdb1 a volume event.
      event.interfaceClass = arrival || type == "partition" ? ZEF_DEVICE_VOLUME : ZEF_DEVICE_DISK;
    } else if (subsystem == "usb" && type == "usb_device") {
      event.interfaceClass = ZEF_DEVICE_USB;
      ids = usbDeviceIds(device);
    } else {
      return std::nullopt;  // USB interfaces and the like
    }
    if (ids) std::tie(event.vendorId, event.productId) = *ids;
    return event;
  }

  UdevPtr udev_;
  MonitorPtr monitor_;
  std::unique_ptr<ZEF_MountWatch> mounts_;
  std::map<std::string, Ids> hidIds_;  // hidraw node → ids, for its removal
};

}  // namespace

std::unique_ptr<ZEF_DeviceEventSource> ZEF_DeviceEvents_createUdev(ZEF_UdevEventOptions options) {
  UdevPtr u(udev_new());
  if (!u) return nullptr;
  // The "udev" group delivers a message after udevd has processed the device, so the node has been
  // created and its permissions set; the "kernel" group would announce it earlier.
  MonitorPtr monitor(udev_monitor_new_from_netlink(u.get(), "udev"));
  if (!monitor) return nullptr;
  for (const char* subsystem : {"hidraw", "block", "usb"}) {
    // Filters go in before receiving is enabled, so that no unfiltered message gets queued. The
    // null devtype lets every type of the subsystem through, and map() sorts out the rest.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), subsystem, nullptr) < 0) {
      return nullptr;
    }
  }
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return nullptr;
  std::unique_ptr<ZEF_MountWatch> mounts =
      ZEF_MountWatch_create({options.mountTable, options.mountPollInterval});
  if (!mounts) ZEF_LOG("mount table %s: cannot watch it", options.mountTable.c_str());
  // mounts may be null here; watches() and drain() both check for that.
  return std::make_unique<UdevDeviceEvents>(std::move(u), std::move(monitor), std::move(mounts));
}
