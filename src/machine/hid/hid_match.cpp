/*
 * Picks the HID interface to open by text in its path or, failing that, by its numeric ids. The
 * scan passes enumerated devices to the interface rule, which first asks whether the path carries
 * ids and then lets one source decide. A path with other ids is therefore rejected even if the
 * reported ids match.
 */
#include "machine/hid/hid_match.h"

#include <cstdio>

namespace {

std::string lowered(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return copy;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

int ZEF_Hid_matchPath(std::string_view path) {
  char wanted[32];
  // %04x prints lower-case digits, so the path must be lowered before the search.
  std::snprintf(wanted, sizeof wanted, "vid_%04x&pid_%04x", kHidVendorId, kHidProductId);
  return lowered(path).find(wanted) != std::string::npos ? 1 : 0;
}

int ZEF_Hid_pathCarriesIds(std::string_view path) {
  const std::string low = lowered(path);
  constexpr std::string_view kVid = "vid_";
  constexpr std::string_view kPid = "&pid_";
  for (std::size_t at = low.find(kVid); at != std::string::npos; at = low.find(kVid, at + 1)) {
    const std::size_t pidAt = at + kVid.size() + 4;
    // A pair found at 0 needs 8 + 5 + 4 = 17 characters; later starts need more, so the search can
    // end.
    if (low.size() < pidAt + kPid.size() + 4) break;
    bool ok = low.compare(pidAt, kPid.size(), kPid) == 0;
    for (std::size_t i = 0; ok && i < 4; ++i)
      ok = isHex(low[at + kVid.size() + i]) && isHex(low[pidAt + kPid.size() + i]);
    if (ok) return 1;
  }
  return 0;
}

int ZEF_Hid_matchInterface(std::string_view path, std::uint16_t vendorId, std::uint16_t productId) {
  if (ZEF_Hid_pathCarriesIds(path)) return ZEF_Hid_matchPath(path);
  return vendorId == kHidVendorId && productId == kHidProductId ? 1 : 0;
}

int ZEF_Hid_scan(HidBackend* backend, const ZEF_HidOpenFn& open) {
  if (!backend || !open) return 0;
  for (const HidBackendDevice& device : backend->enumerate()) {
    if (!ZEF_Hid_matchDevice(device)) continue;
    // Later matches are not tried, even when this open fails.
    open(device.path);
    return 1;
  }
  return 0;
}
