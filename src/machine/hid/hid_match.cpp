/*
 * Recognises the device by vendor and product id, taken from the interface path when it spells
 * them and from the reported numbers otherwise. Paths are lowercased before they are searched.
 * ZEF_Hid_scan() hands the first match to the caller's open function.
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
  std::snprintf(wanted, sizeof wanted, "vid_%04x&pid_%04x", kHidVendorId, kHidProductId);
  return lowered(path).find(wanted) != std::string::npos ? 1 : 0;
}

std::optional<ZEF_HidIds> ZEF_Hid_pathIds(std::string_view path) {
  const std::string low = lowered(path);
  constexpr std::string_view kVid = "vid_";
  constexpr std::string_view kPid = "&pid_";
  const auto hex = [&](std::size_t from) {
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = low[from + i];
      if (!isHex(c)) return std::optional<std::uint16_t>();
      value = static_cast<std::uint16_t>(value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10));
    }
    return std::optional<std::uint16_t>(value);
  };
  for (std::size_t at = low.find(kVid); at != std::string::npos; at = low.find(kVid, at + 1)) {
    const std::size_t pidAt = at + kVid.size() + 4;
    // With at = 0 the path needs 17 characters: vid_12ab&pid_0034 just fits and gives 0x12AB and
    // 0x0034. A later hit would need even more, so the search ends.
    if (low.size() < pidAt + kPid.size() + 4) break;
    if (low.compare(pidAt, kPid.size(), kPid) != 0) continue;
    const std::optional<std::uint16_t> vendor = hex(at + kVid.size());
    const std::optional<std::uint16_t> product = hex(pidAt + kPid.size());
    if (vendor && product) return ZEF_HidIds{*vendor, *product};
  }
  return std::nullopt;
}

int ZEF_Hid_pathCarriesIds(std::string_view path) { return ZEF_Hid_pathIds(path) ? 1 : 0; }

int ZEF_Hid_matchInterface(std::string_view path, std::uint16_t vendorId, std::uint16_t productId) {
  // Ids in the path decide alone, even when the reported numbers would match.
  if (ZEF_Hid_pathCarriesIds(path)) return ZEF_Hid_matchPath(path);
  return vendorId == kHidVendorId && productId == kHidProductId ? 1 : 0;
}

int ZEF_Hid_scan(HidBackend* backend, const ZEF_HidOpenFn& open) {
  if (!backend || !open) return 0;
  for (const HidBackendDevice& device : backend->enumerate()) {
    if (!ZEF_Hid_matchDevice(device)) continue;
    // The result of open is not looked at: 1 means a match was found and handed over, not that it
    // opened.
    open(device.path);
    return 1;
  }
  return 0;
}
