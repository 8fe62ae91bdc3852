// Fuzzes the device texts both front ends take (--device): "hid", "hid:PATH",
// "disk:MOUNTPOINT", "ait:FOLDER" and the simulators' texts with their
// options. A text names one device kind or is refused with a reason; nothing
// is opened.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/check.h"
#include "hosts/device_text.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto device = ZEF_DeviceSpec_parse(text);
  if (!device) {
    check(!device.error().empty());
    return 0;
  }
  check(device->text == text);
  switch (device->kind) {
    case ZEF_DeviceSpecKind::hidFirst:
      check(text == "hid");
      break;
    case ZEF_DeviceSpecKind::hidPath:
    case ZEF_DeviceSpecKind::disk:
    case ZEF_DeviceSpecKind::ait:
      check(!device->path.empty());
      check(text.ends_with(device->path));
      break;
    case ZEF_DeviceSpecKind::simHid:
    case ZEF_DeviceSpecKind::simDisk:
      break;
  }
  return 0;
}
