#include "machine/device_events.h"

#include <cstdio>

std::string ZEF_DeviceEvent_describe(const ZEF_DeviceEvent& event) {
  static constexpr const char* kNames[] = {"USB", "volume", "disk", "HID", "network"};
  std::string text = event.kind == ZEF_DeviceEvent::Kind::arrival ? "arrival " : "removal ";
  if (event.interfaceClass >= ZEF_DEVICE_USB && event.interfaceClass <= ZEF_DEVICE_NETWORK) {
    text += kNames[event.interfaceClass - 1];
  } else {
    text += "class " + std::to_string(event.interfaceClass);
  }
  text += ' ';
  text += event.path;
  if (event.vendorId != 0 || event.productId != 0) {
    char ids[16];
    std::snprintf(ids, sizeof ids, " %04x:%04x", event.vendorId, event.productId);
    text += ids;
  }
  return text;
}
