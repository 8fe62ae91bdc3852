// Which HID interfaces are the devices this program updates. On Windows an
// interface path carries "vid_…&pid_…" and the path alone decides; paths of
// other backends (hidraw nodes such as /dev/hidraw0) carry no ids, and then
// the vendor and product id that the backend reports decide.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_frame.h"

// 1 when the path, ASCII letters lowered, contains "vid_0416&pid_b500".
[[nodiscard]] int ZEF_Hid_matchPath(std::string_view path);
// 1 when the path carries a vendor and product id in the "vid_…&pid_…" form.
[[nodiscard]] int ZEF_Hid_pathCarriesIds(std::string_view path);
struct ZEF_HidIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};
// The first "vid_…&pid_…" of the path, any case; none when it carries none.
[[nodiscard]] std::optional<ZEF_HidIds> ZEF_Hid_pathIds(std::string_view path);
// The rule for one interface: its path when the path carries ids, else the ids given.
[[nodiscard]] int ZEF_Hid_matchInterface(std::string_view path, std::uint16_t vendorId,
                                         std::uint16_t productId);
[[nodiscard]] inline int ZEF_Hid_matchDevice(const HidBackendDevice& device) {
  return ZEF_Hid_matchInterface(device.path, device.vendorId, device.productId);
}

// Opens a matching interface as a machine (the manager's HID open); its
// result does not change the scan's count.
using ZEF_HidOpenFn = std::function<int(const std::string& path)>;

// Calls `open` for the first matching interface in enumeration order and
// gives 1, or 0 when none matches (or backend or open is missing).
[[nodiscard]] int ZEF_Hid_scan(HidBackend* backend, const ZEF_HidOpenFn& open);
