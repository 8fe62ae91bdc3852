// The dashcam kind's record: "ait:FOLDER", a folder taken as a dashcam's
// drive, the dashcam machines through the vendor tool's windows of this
// platform.
#include <filesystem>
#include <system_error>

#include "hosts/dashcam.h"
#include "hosts/device_kinds.h"
#include "machine/ait/ait_info.h"
#include "machine/machine_manager.h"
#include "zef_common/path_text.h"

namespace {

constexpr std::string_view kAitPrefix = "ait:";
constexpr std::string_view kUsage[] = {"ait:FOLDER"};

// A folder as the one drive there is, holding a dashcam's "info.bin": the
// drive scan finds it as a dashcam.
class DashcamFolder final : public DriveBackend {
 public:
  explicit DashcamFolder(std::filesystem::path root) : root_(std::move(root)) {}
  std::vector<DriveBackendDrive> list() override { return {{root_, "ait", std::string()}}; }
  bool eject(const DriveBackendDrive&, std::string* why) override {
    if (why) *why = "a dashcam folder is not ejected";
    return false;
  }

 private:
  std::filesystem::path root_;
};

void install(ZEF_MachineManager& manager, const ZEF_HostBackends& /*backends*/) {
  ZEF_Dashcam_install(manager);
}

std::optional<ZEF_DeviceSpecKind> names(std::string_view text) {
  if (text.starts_with(kAitPrefix)) return ZEF_DeviceSpecKind::ait;
  return std::nullopt;
}

ZEF_Result<ZEF_DeviceSpec> parse(ZEF_DeviceSpecKind kind, std::string_view text) {
  ZEF_DeviceSpec device;
  device.kind = kind;
  device.text = std::string(text);
  device.path = std::string(text.substr(kAitPrefix.size()));
  if (device.path.empty()) return ZEF_Failure{"ait: needs a folder (ait:/media/user/DASHCAM)"};
  return device;
}

// Nothing is opened or made here, so this is also the record's look (listing).
ZEF_Result<ZEF_DeviceBackends> backends(const ZEF_DeviceSpec& device) {
  std::error_code error;
  const std::filesystem::path root = ZEF_Path_fromUtf8(device.path);
  if (!std::filesystem::is_directory(root, error)) {
    return ZEF_Failure{"no folder " + device.path};
  }
  ZEF_DeviceBackends backends;
  backends.drive = std::make_shared<DashcamFolder>(root);
  backends.simulated = true;
  return backends;
}

// The dashcam machine opened on the folder when its "info.bin" begins with
// the record marker.
ZEF_DeviceConnection connect(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager) {
  ZEF_DeviceConnection connection;
  const std::filesystem::path root = ZEF_Path_fromUtf8(device.path);
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    connection.error = "no folder " + device.path;
    return connection;
  }
  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  install(*manager, {});
  std::string refusal;
  const int accepted = ZEF_Machine_open(manager, ZEF_MACHINE_AIT, "", root, 0, &refusal);
  connection.found = accepted != 0;
  connection.accepted = connection.found;
  if (!refusal.empty()) {
    // Held by another Tarnlo, or no lock to be had: info.bin was not read.
    zef::hosts::finishConnection(connection, device, manager, refusal);
  } else if (!connection.found) {
    // A file that cannot be read says why (a FIFO is refused, not waited on).
    std::string why;
    ZEF_DeviceInfo unread;
    (void)ZEF_Ait_readInfoFile(root / kZEF_AitInfoFile, unread, &why);
    connection.error = "no dashcam at " + ZEF_Path_toUtf8(root) + " (" +
                       (why.empty() ? "no info.bin beginning with its marker" : why) + ")";
  }
  return connection;
}

}  // namespace

constinit const ZEF_HostKind kZEF_HostAitKind = {
    ZEF_MACHINE_AIT, kUsage, &install, &names, &parse, &backends, &backends, &connect,
};
