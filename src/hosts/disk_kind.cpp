// The disk kind's record: "disk:MOUNTPOINT" and "sim-disk:FOLDER[,…]", the
// disk machines over the host's drive backend, the system's drives or the
// simulated one; their firmware goes through the Jieli tool.
#include <filesystem>

#include "app/device_forms.h"
#include "hosts/device_kinds.h"
#include "hosts/system_backends.h"
#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/jieli_driver.h"
#include "machine/machine_manager.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/disk_sim_options.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"

namespace {

constexpr std::string_view kDiskPrefix = "disk:";
// The drive's form is the system's: a mount point, or a drive letter.
const std::string_view kUsage[] = {ZEF_DeviceForms_ofSystem().diskText, "sim-disk:FOLDER"};

// A drive backend that lists only the drive at one root.
class OneDrive final : public DriveBackend {
 public:
  OneDrive(std::shared_ptr<DriveBackend> inner, std::filesystem::path root)
      : inner_(std::move(inner)), root_(std::move(root)) {}
  std::vector<DriveBackendDrive> list() override {
    std::vector<DriveBackendDrive> drives = inner_->list();
    std::erase_if(drives,
                  [this](const DriveBackendDrive& d) { return !ZEF_Path_sameRoot(d.root, root_); });
    return drives;
  }
  bool eject(const DriveBackendDrive& drive, std::string* why) override {
    return inner_->eject(drive, why);
  }
  void fileClosed(const std::filesystem::path& file) override { inner_->fileClosed(file); }

 private:
  std::shared_ptr<DriveBackend> inner_;
  std::filesystem::path root_;
};

void install(ZEF_MachineManager& manager, const ZEF_HostBackends& backends) {
  ZEF_DiskMachineDeps deps;
  deps.backend = backends.drives;
  deps.clock = backends.diskClock;
  ZEF_MachineDisk_register(manager, deps);
}

std::optional<ZEF_DeviceSpecKind> names(std::string_view text) {
  if (text.starts_with(kDiskPrefix)) return ZEF_DeviceSpecKind::disk;
  if (ZEF_SimDisk_isSpec(text)) return ZEF_DeviceSpecKind::simDisk;
  return std::nullopt;
}

ZEF_Result<ZEF_DeviceSpec> parse(ZEF_DeviceSpecKind kind, std::string_view text) {
  ZEF_DeviceSpec device;
  device.kind = kind;
  device.text = std::string(text);
  if (kind == ZEF_DeviceSpecKind::disk) {
    device.path = std::string(text.substr(kDiskPrefix.size()));
    if (device.path.empty())
      return ZEF_Failure{"disk: needs " + std::string(ZEF_DeviceForms_ofSystem().diskNeeds) + " (" +
                         std::string(ZEF_DeviceForms_ofSystem().diskExample) + ")"};
  } else if (const auto options = ZEF_SimDisk_parseOptions(text); !options) {
    return ZEF_Failure{options.error()};
  }
  return device;
}

ZEF_Result<ZEF_DeviceBackends> backends(const ZEF_DeviceSpec& device) {
  ZEF_DeviceBackends backends;
  if (device.kind == ZEF_DeviceSpecKind::simDisk) {
    ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> sim = ZEF_Sim_openDisk(device.text);
    if (!sim) return ZEF_Failure{sim.error()};
    backends.events = ZEF_Host_simulatorEvents(**sim);
    backends.drive = std::move(*sim);
    backends.simulated = true;
    return backends;
  }
  ZEF_Result<std::shared_ptr<DriveBackend>> system = ZEF_Host_systemDrives();
  if (!system) return ZEF_Failure{system.error()};
  backends.drive = std::make_shared<OneDrive>(std::move(*system), ZEF_Path_fromUtf8(device.path));
  return backends;
}

ZEF_Result<ZEF_DeviceBackends> listing(const ZEF_DeviceSpec& device) {
  if (device.kind != ZEF_DeviceSpecKind::simDisk) return backends(device);
  ZEF_Result<std::unique_ptr<DriveBackend>> sim = ZEF_Sim_listDisk(device.text);
  if (!sim) return ZEF_Failure{sim.error()};
  ZEF_DeviceBackends listed;
  listed.drive = std::move(*sim);
  listed.simulated = true;
  return listed;
}

// The disk machine opened on the drive when detection finds it as one (its
// disk code from the vendor text).
ZEF_DeviceConnection connect(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager) {
  ZEF_DeviceConnection connection;
  std::string why;
  std::filesystem::path root = ZEF_Path_fromUtf8(device.path);
  if (device.kind == ZEF_DeviceSpecKind::simDisk) {
    ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> sim = ZEF_Sim_openDisk(device.text);
    if (sim) {
      root = (*sim)->first()->folder();
      connection.driveBackend = std::move(*sim);
    } else {
      why = sim.error();
    }
  } else {
    ZEF_Result<std::shared_ptr<DriveBackend>> system = ZEF_Host_systemDrives();
    if (system) {
      connection.driveBackend = std::move(*system);
    } else {
      why = system.error();
    }
  }
  if (!connection.driveBackend) {
    connection.error = why;
    return connection;
  }
  std::uint32_t diskCode = 0;
  bool recognised = false;
  for (const DriveBackendDrive& drive : connection.driveBackend->list()) {
    if (!ZEF_Path_sameRoot(drive.root, root) || !drive.vendor) continue;
    const ZEF_DiskVendorMatch match = ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor));
    recognised = match.code == ZEF_DISK_DEVICE;
    diskCode = match.diskCode;
  }
  if (!recognised) {
    connection.error = "no disk device of this program at " + ZEF_Path_toUtf8(root);
    return connection;
  }
  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  // The firmware of a disk device goes through the Jieli tool.
  ZEF_Jieli_startup();
  ZEF_HostBackends wired;
  wired.drives = connection.driveBackend;
  install(*manager, wired);
  std::string refusal;
  const int accepted = ZEF_Machine_open(manager, ZEF_MACHINE_DISK, "", root, diskCode, &refusal);
  connection.found = ZEF_Machine_isConnected(manager) != 0;
  connection.accepted = connection.found && accepted != 0;
  zef::hosts::finishConnection(connection, device, manager, refusal);
  return connection;
}

}  // namespace

constinit const ZEF_HostKind kZEF_HostDiskKind = {
    ZEF_MACHINE_DISK, kUsage, &install, &names, &parse, &backends, &listing, &connect,
};
