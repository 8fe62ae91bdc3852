// The HID kind's record: "hid", "hid:PATH" and "sim-hid:IMAGE[,…]", the HID
// machines over the host's HID backend, the system's HID devices or the
// simulated one.
#include <filesystem>
#include <system_error>

#include "app/device_forms.h"
#include "hosts/device_kinds.h"
#include "hosts/system_backends.h"
#include "machine/hid/hid_machine.h"
#include "machine/hid/hid_match.h"
#include "machine/machine_manager.h"
#include "platform/sim/hid_sim_backend.h"
#include "platform/sim/hid_sim_options.h"
#include "zef_common/path_text.h"

namespace {

constexpr std::string_view kHid = "hid";
constexpr std::string_view kHidPathPrefix = "hid:";
constexpr std::string_view kUsage[] = {"hid", "hid:PATH", "sim-hid:IMAGE"};

// A HID backend that lists only one interface of another backend.
class OneHidInterface final : public HidBackend {
 public:
  OneHidInterface(std::shared_ptr<HidBackend> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  std::vector<HidBackendDevice> enumerate() override {
    std::vector<HidBackendDevice> devices = inner_->enumerate();
    std::erase_if(devices, [this](const HidBackendDevice& d) { return d.path != path_; });
    return devices;
  }
  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    return path == path_ ? inner_->open(path) : nullptr;
  }
  // The one device is locked as the inner backend locks it.
  std::string lockPath(std::string_view path) override {
    return path == path_ ? inner_->lockPath(path) : std::string();
  }

 private:
  std::shared_ptr<HidBackend> inner_;
  std::string path_;
};

// A simulated device's image that is not there yet is made only when asked
// ("create") or when the name looks meant: its folder exists and it ends in
// ".img". A mistyped path then fails instead of standing in for the device.
ZEF_Result<void> newImageAllowed(const ZEF_SimHidOptions& options) {
  if (options.image.empty() || options.create) return {};
  const std::filesystem::path image = ZEF_Path_fromUtf8(options.image);
  std::error_code error;
  if (std::filesystem::exists(image, error)) return {};
  const std::filesystem::path folder =
      image.has_parent_path() ? image.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, error)) {
    return ZEF_Failure{"no image " + options.image + ": its folder " + ZEF_Path_toUtf8(folder) +
                       " does not exist"};
  }
  if (image.extension() != ".img") {
    return ZEF_Failure{"no image " + options.image +
                       " (a new image is made for a name ending in .img, or with " +
                       "sim-hid:IMAGE,create)"};
  }
  return {};
}

void install(ZEF_MachineManager& manager, const ZEF_HostBackends& backends) {
  ZEF_HidMachineDeps deps;
  deps.backend = backends.hid;
  deps.timeoutMs = backends.hidTimeoutMs;
  ZEF_MachineHid_register(manager, deps);
}

std::optional<ZEF_DeviceSpecKind> names(std::string_view text) {
  if (text == kHid) return ZEF_DeviceSpecKind::hidFirst;
  if (text.starts_with(kHidPathPrefix)) return ZEF_DeviceSpecKind::hidPath;
  if (ZEF_SimHid_isSpec(text)) return ZEF_DeviceSpecKind::simHid;
  return std::nullopt;
}

ZEF_Result<ZEF_DeviceSpec> parse(ZEF_DeviceSpecKind kind, std::string_view text) {
  ZEF_DeviceSpec device;
  device.kind = kind;
  device.text = std::string(text);
  if (kind == ZEF_DeviceSpecKind::hidPath) {
    device.path = std::string(text.substr(kHidPathPrefix.size()));
    if (device.path.empty()) {
      return ZEF_Failure{"hid: needs an interface path (" +
                         std::string(ZEF_DeviceForms_ofSystem().hidExample) + ")"};
    }
  }
  if (kind == ZEF_DeviceSpecKind::simHid) {
    const auto options = ZEF_SimHid_parseOptions(text);
    if (!options) return ZEF_Failure{options.error()};
    if (ZEF_Result<void> image = newImageAllowed(*options); !image) {
      return ZEF_Failure{image.error()};
    }
  }
  return device;
}

ZEF_Result<ZEF_DeviceBackends> backends(const ZEF_DeviceSpec& device) {
  ZEF_DeviceBackends backends;
  if (device.kind == ZEF_DeviceSpecKind::simHid) {
    ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> sim = ZEF_Sim_openHid(device.text);
    if (!sim) return ZEF_Failure{sim.error()};
    backends.events = ZEF_Host_simulatorEvents(**sim);
    backends.hid = std::move(*sim);
    backends.simulated = true;
    return backends;
  }
  ZEF_Result<std::shared_ptr<HidBackend>> system = ZEF_Host_systemHid();
  if (!system) return ZEF_Failure{system.error()};
  backends.hid = device.kind == ZEF_DeviceSpecKind::hidPath
                     ? std::make_shared<OneHidInterface>(std::move(*system), device.path)
                     : std::move(*system);
  return backends;
}

ZEF_Result<ZEF_DeviceBackends> listing(const ZEF_DeviceSpec& device) {
  if (device.kind != ZEF_DeviceSpecKind::simHid) return backends(device);
  ZEF_Result<std::unique_ptr<HidBackend>> sim = ZEF_Sim_listHid(device.text);
  if (!sim) return ZEF_Failure{sim.error()};
  ZEF_DeviceBackends listed;
  listed.hid = std::move(*sim);
  listed.simulated = true;
  return listed;
}

ZEF_DeviceConnection connect(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager) {
  ZEF_DeviceConnection connection;
  std::string why;
  std::string path = device.path;
  if (device.kind == ZEF_DeviceSpecKind::simHid) {
    ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> sim = ZEF_Sim_openHid(device.text);
    if (sim) {
      path = (*sim)->firstPath();
      connection.hidBackend = std::move(*sim);
    } else {
      why = sim.error();
    }
  } else {
    ZEF_Result<std::shared_ptr<HidBackend>> system = ZEF_Host_systemHid();
    if (system) {
      connection.hidBackend = std::move(*system);
    } else {
      why = system.error();
    }
  }
  if (!connection.hidBackend) {
    connection.error = why;
    return connection;
  }
  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  ZEF_HostBackends wired;
  wired.hid = connection.hidBackend;
  install(*manager, wired);

  int accepted = 0;
  std::string refusal;
  if (device.kind == ZEF_DeviceSpecKind::hidFirst) {
    const int matched = ZEF_Hid_scan(connection.hidBackend.get(), [&](const std::string& p) {
      accepted = ZEF_Machine_open(manager, ZEF_MACHINE_HID, p, {}, 0, &refusal);
      return accepted;
    });
    if (matched == 0) {
      connection.error = "no HID device of this program is connected";
      return connection;
    }
  } else {
    accepted = ZEF_Machine_open(manager, ZEF_MACHINE_HID, path, {}, 0, &refusal);
  }
  connection.found = ZEF_Machine_isConnected(manager) != 0;
  connection.accepted = connection.found && accepted != 0;
  zef::hosts::finishConnection(connection, device, manager, refusal);
  return connection;
}

}  // namespace

constinit const ZEF_HostKind kZEF_HostHidKind = {
    ZEF_MACHINE_HID, kUsage, &install, &names, &parse, &backends, &listing, &connect,
};
