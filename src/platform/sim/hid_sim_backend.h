// The HidBackend over simulated HID devices: the seam that tests, the demo
// and `tarnlo-cli --device sim-hid:…` use in place of hidapi. Each device
// appears under a path that, like a hidraw node, carries no vendor and
// product id; the backend reports the ids beside it. The link adds what the
// wire would: pacing at full-speed USB rates when asked, time-outs when the
// device is silent, and at-once failures once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "machine/hid/hid_backend.h"
#include "machine/hid/hid_frame.h"
#include "platform/sim/hid_sim_device.h"
#include "zef_common/result.h"

class ZEF_SimHidBackend : public HidBackend {
 public:
  void add(std::string path, std::shared_ptr<ZEF_SimHidDevice> device,
           std::uint16_t vendorId = kHidVendorId, std::uint16_t productId = kHidProductId);

  // Devices that are not unplugged, in the order they were added.
  std::vector<HidBackendDevice> enumerate() override;
  std::unique_ptr<HidBackendLink> open(std::string_view path) override;
  // A device's image file, which every program simulating it shares;
  // empty for a device whose flash lives in memory only.
  std::string lockPath(std::string_view path) override;

  // Told whenever a device of this backend goes or comes back (the device's
  // presence hook), with the device as enumerate() lists it: what a
  // system's device events would report. Covers devices added later too.
  using PresenceHandler = std::function<void(const HidBackendDevice& device, bool present)>;
  void setPresenceHandler(PresenceHandler handler);

  // The path of the first device added ("" when none), and a device by path.
  std::string firstPath() const;
  std::shared_ptr<ZEF_SimHidDevice> device(std::string_view path) const;

  ~ZEF_SimHidBackend() override;

 private:
  struct Entry {
    HidBackendDevice id;
    std::shared_ptr<ZEF_SimHidDevice> device;
  };
  void hook(const Entry& entry);

  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  // Shared with the devices' hooks, which may outlive the backend.
  std::shared_ptr<PresenceHandler> handler_ = std::make_shared<PresenceHandler>();
};

// The backend with the one device that a "sim-hid:IMAGE[,…]" text describes,
// listed under that text's "sim-hid:IMAGE" part; or why not, when the text is
// invalid or the image or log cannot be opened.
[[nodiscard]] ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> ZEF_Sim_openHid(
    std::string_view deviceText);
// A backend that lists that device as ZEF_Sim_openHid's would, without
// making or opening its image or log: a look at it changes nothing (it
// opens no link either). Why not, when the text is invalid.
[[nodiscard]] ZEF_Result<std::unique_ptr<HidBackend>> ZEF_Sim_listHid(std::string_view deviceText);
