/*
 * Turns a device text such as disk:/media/user/DEVICE into an opened machine, or into the backends
 * through which a caller can look for it. ZEF_DeviceSpec_parse settles the kind and the path;
 * ZEF_DeviceSpec_connect then creates the matching backend, registers the machine kind with the
 * manager and opens the device, in that order. Its failures come back as text in the connection's
 * error. ZEF_DeviceSpec_backends takes the same spec but neither registers nor opens a machine.
 * Simulated devices are opened from the whole text kept in the spec, since their path stays empty.
 */
#include "app/device_text.h"

#include <filesystem>
#include <system_error>

#include "app/dashcam.h"

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/jieli_driver.h"
#include "machine/hid/hid_machine.h"
#include "machine/hid/hid_match.h"
#include "machine/machine_manager.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/disk_sim_options.h"
#include "platform/sim/hid_sim_backend.h"
#include "platform/sim/hid_sim_options.h"
#include "zef_common/path.h"

namespace {

constexpr std::string_view kHid = "hid";
constexpr std::string_view kHidPathPrefix = "hid:";
constexpr std::string_view kDiskPrefix = "disk:";
constexpr std::string_view kAitPrefix = "ait:";

// A folder as a dashcam's drive: the dashcam machine opened on it when its
// "info.bin" begins with the record marker.
ZEF_DeviceConnection connectDashcam(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager) {
  ZEF_DeviceConnection connection;
  const std::filesystem::path root = device.path;
  std::error_code error;
  // The error_code form makes a path that cannot be examined end as "no folder" instead of
  // throwing.
  if (!std::filesystem::is_directory(root, error)) {
    connection.error = "no folder " + root.string();
    return connection;
  }
  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  ZEF_Dashcam_install(*manager);
  const int accepted = ZEF_Machine_open(manager, ZEF_MACHINE_AIT, "", root, 0);
  // The result of the open decides both flags here, so a dashcam is either found and accepted or
  // neither. The HID and disk paths ask the manager instead and can report a device that was found
  // but not accepted.
  connection.found = accepted != 0;
  connection.accepted = connection.found;
  if (!connection.found) {
    connection.error =
        "no dashcam at " + root.string() + " (no info.bin beginning with its marker)";
  }
  return connection;
}

// Why a device that was looked for is not connected now.
void finishConnection(ZEF_DeviceConnection& connection, const ZEF_DeviceSpec& device,
                      const ZEF_MachineManager* manager, const std::string& refusal) {
  // A found device keeps an empty error even when it was not accepted. Otherwise the order of the
  // tests matters: a refusal text wins over a loss during reading, and the plain "cannot open" is
  // left for when neither applies.
  if (connection.found) return;
  if (!refusal.empty()) {
    connection.inUse = true;
    connection.error = refusal;
  } else if (ZEF_Machine_lostWhileRead(manager) != 0) {
    connection.lostWhileRead = true;
    connection.error = "the device " + device.text +
                       " stopped answering while its information was read (unplugged or stalled)";
  } else {
    connection.error = "cannot open the device " + device.text;
  }
}

// A disk device's drive: the disk machine opened on it when detection finds
// it as one (its disk code from the vendor text).
ZEF_DeviceConnection connectDisk(const ZEF_DeviceSpec& device, ZEF_MachineManager* manager) {
  ZEF_DeviceConnection connection;
  std::string why;
  std::filesystem::path root = device.path;
  if (device.kind == ZEF_DeviceSpecKind::simDisk) {
    ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> sim = ZEF_Sim_openDisk(device.text);
    if (sim) {
      // The spec of a simulated disk carries no path, so the root to look for is the folder of the
      // simulation's first drive. It is read before the backend is moved into the connection.
      root = (*sim)->first()->folder();
      connection.driveBackend = std::move(*sim);
    } else {
      why = sim.error();
    }
  } else {
    connection.driveBackend = ZEF_DriveBackend_createLinux();
    if (!connection.driveBackend) why = "the device library (libudev) cannot be initialised";
  }
  // Both branches leave the backend empty on failure and the reason in why, so one test covers
  // them.
  if (!connection.driveBackend) {
    connection.error = why;
    return connection;
  }
  std::uint32_t diskCode = 0;
  bool recognised = false;
  for (const DriveBackendDrive& drive : connection.driveBackend->list()) {
    // A drive at another root, or one without a vendor text, says nothing about this device and is
    // passed over.
    if (!ZEF_Path_sameRoot(drive.root, root) || !drive.vendor) continue;
    // The cleaned vendor text yields two things: whether this is a disk device of the program, and
    // the disk code that the open below needs.
    const ZEF_DiskVendorMatch match = ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor));
    recognised = match.code == ZEF_DISK_DEVICE;
    diskCode = match.diskCode;
  }
  if (!recognised) {
    connection.error = "no disk device of this program at " + root.string();
    return connection;
  }
  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  // The firmware of a disk device goes through the Jieli tool.
  ZEF_Jieli_startup();
  ZEF_DiskMachineDeps deps;
  deps.backend = connection.driveBackend;
  // The kind is registered with the same backend that recognised the drive, and this has to come
  // before the open, which asks the manager for a machine of that kind.
  ZEF_MachineDisk_register(*manager, deps);
  std::string refusal;
  const int accepted = ZEF_Machine_open(manager, ZEF_MACHINE_DISK, "", root, diskCode, &refusal);
  // Found comes from the manager's state and accepted also needs the open's result. A connected
  // machine whose open returned 0 is therefore found but not accepted.
  connection.found = ZEF_Machine_isConnected(manager) != 0;
  connection.accepted = connection.found && accepted != 0;
  finishConnection(connection, device, manager, refusal);
  return connection;
}

// A HID backend that lists only one interface of another backend.
class OneHidInterface final : public HidBackend {
 public:
  OneHidInterface(std::shared_ptr<HidBackend> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  std::vector<HidBackendDevice> enumerate() override {
    std::vector<HidBackendDevice> devices = inner_->enumerate();
    // The path must match character for character; another spelling of the same interface leaves
    // the list empty.
    std::erase_if(devices, [this](const HidBackendDevice& d) { return d.path != path_; });
    return devices;
  }
  std::unique_ptr<HidBackendLink> open(std::string_view path) override {
    // Opening is narrowed like the listing, so a caller holding some other path gets null rather
    // than a second device.
    return path == path_ ? inner_->open(path) : nullptr;
  }

 private:
  std::shared_ptr<HidBackend> inner_;
  std::string path_;
};

// A drive backend that lists only the drive at one root.
class OneDrive final : public DriveBackend {
 public:
  OneDrive(std::shared_ptr<DriveBackend> inner, std::filesystem::path root)
      : inner_(std::move(inner)), root_(std::move(root)) {}
  std::vector<DriveBackendDrive> list() override {
    std::vector<DriveBackendDrive> drives = inner_->list();
    // Roots are compared with ZEF_Path_sameRoot rather than as strings, the same test connectDisk
    // uses to find its drive.
    std::erase_if(drives,
                  [this](const DriveBackendDrive& d) { return !ZEF_Path_sameRoot(d.root, root_); });
    return drives;
  }
  bool eject(const DriveBackendDrive& drive) override { return inner_->eject(drive); }
  void fileClosed(const std::filesystem::path& file) override { inner_->fileClosed(file); }

 private:
  std::shared_ptr<DriveBackend> inner_;
  std::filesystem::path root_;
};

// A folder as the one drive there is, holding a dashcam's "info.bin": the
// drive scan finds it as a dashcam.
class DashcamFolder final : public DriveBackend {
 public:
  explicit DashcamFolder(std::filesystem::path root) : root_(std::move(root)) {}
  // The entry is listed on every call without looking at the folder; ZEF_DeviceSpec_backends
  // checks that it exists before building this object.
  std::vector<DriveBackendDrive> list() override { return {{root_, "ait", std::string()}}; }
  // The drive is only a folder given by the user, so there is nothing to eject.
  bool eject(const DriveBackendDrive&) override { return false; }

 private:
  std::filesystem::path root_;
};

// A simulated device's image that is not there yet is made only when asked
// ("create") or when the name looks meant: its folder exists and it ends in
// ".img". A mistyped path then fails instead of standing in for the device.
ZEF_Result<void> newImageAllowed(const ZEF_SimHidOptions& options) {
  // Without an image name there is no file to judge, and "create" states the wish outright;
  // neither case touches the file system.
  if (options.image.empty() || options.create) return {};
  const std::filesystem::path image(options.image);
  std::error_code error;
  if (std::filesystem::exists(image, error)) return {};
  // A bare name has no parent path: for "stick.img" the current folder "." is checked, while
  // "/mnt/x/stick.img" needs /mnt/x to exist.
  const std::filesystem::path folder =
      image.has_parent_path() ? image.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, error)) {
    return ZEF_Failure{"no image " + options.image + ": its folder " + folder.string() +
                       " does not exist"};
  }
  // The comparison is case-sensitive, so a new "stick.IMG" is refused unless "create" is given. An
  // image that already exists was let through above under any name.
  if (image.extension() != ".img") {
    return ZEF_Failure{"no image " + options.image +
                       " (a new image is made for a name ending in .img, or with " +
                       "sim-hid:IMAGE,create)"};
  }
  return {};
}

}  // namespace

ZEF_Result<ZEF_DeviceSpec> ZEF_DeviceSpec_parse(std::string_view text) {
  ZEF_DeviceSpec device;
  device.text = std::string(text);
  // Only the bare word means the first matching interface. "hid:" with nothing after it falls to
  // the next test and is refused for its empty path.
  if (text == kHid) {
    device.kind = ZEF_DeviceSpecKind::hidFirst;
    return device;
  }
  if (text.starts_with(kHidPathPrefix)) {
    device.kind = ZEF_DeviceSpecKind::hidPath;
    // What follows the prefix is kept as it stands: "hid:/dev/hidraw0" gives the path
    // "/dev/hidraw0". Whether such an interface exists is not looked up until the device is
    // connected.
    device.path = std::string(text.substr(kHidPathPrefix.size()));
    if (device.path.empty()) return ZEF_Failure{"hid: needs an interface path (hid:/dev/hidraw0)"};
    return device;
  }
  if (ZEF_SimHid_isSpec(text)) {
    // The options are parsed here to refuse a bad text early, and are then dropped; only the kind
    // and the text go into the spec.
    const auto options = ZEF_SimHid_parseOptions(text);
    if (!options) return ZEF_Failure{options.error()};
    if (ZEF_Result<void> image = newImageAllowed(*options); !image) {
      return ZEF_Failure{image.error()};
    }
    device.kind = ZEF_DeviceSpecKind::simHid;
    return device;
  }
  if (text.starts_with(kDiskPrefix)) {
    device.kind = ZEF_DeviceSpecKind::disk;
    device.path = std::string(text.substr(kDiskPrefix.size()));
    if (device.path.empty())
      return ZEF_Failure{"disk: needs a mount point (disk:/media/user/DEVICE)"};
    return device;
  }
  if (ZEF_SimDisk_isSpec(text)) {
    // As for sim-hid, the parsed options serve only as a check; no image rule is applied here.
    if (const auto options = ZEF_SimDisk_parseOptions(text); !options) {
      return ZEF_Failure{options.error()};
    }
    device.kind = ZEF_DeviceSpecKind::simDisk;
    return device;
  }
  if (text.starts_with(kAitPrefix)) {
    device.kind = ZEF_DeviceSpecKind::ait;
    device.path = std::string(text.substr(kAitPrefix.size()));
    if (device.path.empty()) return ZEF_Failure{"ait: needs a folder (ait:/media/user/DASHCAM)"};
    return device;
  }
  return ZEF_Failure{"unknown device '" + std::string(text) +
                     "' (hid, hid:PATH, sim-hid:IMAGE, disk:MOUNTPOINT, sim-disk:FOLDER or "
                     "ait:FOLDER)"};
}

ZEF_DeviceConnection ZEF_DeviceSpec_connect(const ZEF_DeviceSpec& device,
                                            ZEF_MachineManager* manager) {
  // Disk devices and dashcams have their own routines, so everything below deals with HID, real or
  // simulated.
  if (device.kind == ZEF_DeviceSpecKind::disk || device.kind == ZEF_DeviceSpecKind::simDisk) {
    return connectDisk(device, manager);
  }
  if (device.kind == ZEF_DeviceSpecKind::ait) return connectDashcam(device, manager);
  ZEF_DeviceConnection connection;
  std::string why;
  std::string path = device.path;
  switch (device.kind) {
    case ZEF_DeviceSpecKind::hidFirst:
    case ZEF_DeviceSpecKind::hidPath:
      connection.hidBackend = ZEF_HidBackend_createHidapi();
      if (!connection.hidBackend) why = "the HID library cannot be initialised";
      break;
    case ZEF_DeviceSpecKind::simHid: {
      ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> sim = ZEF_Sim_openHid(device.text);
      if (sim) {
        // A simulated device has no path in its text, so the backend's first interface supplies
        // the one to open.
        path = (*sim)->firstPath();
        connection.hidBackend = std::move(*sim);
      } else {
        why = sim.error();
      }
      break;
    }
    // These kinds returned above; they are listed so that the switch names them all.
    case ZEF_DeviceSpecKind::disk:
    case ZEF_DeviceSpecKind::simDisk:
    case ZEF_DeviceSpecKind::ait:
      break;
  }
  if (!connection.hidBackend) {
    connection.error = why;
    return connection;
  }

  if (manager == nullptr) {
    connection.error = "out of memory";
    return connection;
  }
  ZEF_HidMachineDeps deps;
  deps.backend = connection.hidBackend;
  // Registration must precede the scan, because the scan's callback already opens machines through
  // the manager.
  ZEF_MachineHid_register(*manager, deps);

  int accepted = 0;
  std::string refusal;
  if (device.kind == ZEF_DeviceSpecKind::hidFirst) {
    // The callback opens each interface the scan offers and hands the result back to it. After the
    // scan, accepted holds the result of the last attempt.
    const int matched = ZEF_Hid_scan(connection.hidBackend.get(), [&](const std::string& p) {
      accepted = ZEF_Machine_open(manager, ZEF_MACHINE_HID, p, {}, 0, &refusal);
      return accepted;
    });
    // No match at all gets its own message. When something matched but did not open, control goes
    // on to finishConnection, which can tell a refusal from a lost device.
    if (matched == 0) {
      connection.error = "no HID device of this program is connected";
      return connection;
    }
  } else {
    accepted = ZEF_Machine_open(manager, ZEF_MACHINE_HID, path, {}, 0, &refusal);
  }
  connection.found = ZEF_Machine_isConnected(manager) != 0;
  connection.accepted = connection.found && accepted != 0;
  finishConnection(connection, device, manager, refusal);
  return connection;
}

// Fills either the HID or the drive backend, never both. Unlike connecting, it does not test
// whether a real interface or drive is present: a wrong path simply shows up later as an empty
// list.
ZEF_Result<ZEF_DeviceBackends> ZEF_DeviceSpec_backends(const ZEF_DeviceSpec& device) {
  ZEF_DeviceBackends backends;
  switch (device.kind) {
    case ZEF_DeviceSpecKind::hidFirst:
    case ZEF_DeviceSpecKind::hidPath: {
      std::shared_ptr<HidBackend> hidapi = ZEF_HidBackend_createHidapi();
      if (!hidapi) return ZEF_Failure{"the HID library cannot be initialised"};
      // A given path narrows the system's backend to that interface, while plain "hid" passes the
      // whole backend on.
      backends.hid = device.kind == ZEF_DeviceSpecKind::hidPath
                         ? std::make_shared<OneHidInterface>(std::move(hidapi), device.path)
                         : std::move(hidapi);
      break;
    }
    case ZEF_DeviceSpecKind::simHid: {
      ZEF_Result<std::unique_ptr<ZEF_SimHidBackend>> sim = ZEF_Sim_openHid(device.text);
      if (!sim) return ZEF_Failure{sim.error()};
      backends.hid = std::move(*sim);
      backends.simulated = true;
      break;
    }
    case ZEF_DeviceSpecKind::disk: {
      std::shared_ptr<DriveBackend> system = ZEF_DriveBackend_createLinux();
      if (!system) return ZEF_Failure{"the device library (libudev) cannot be initialised"};
      backends.drive = std::make_shared<OneDrive>(std::move(system), device.path);
      break;
    }
    case ZEF_DeviceSpecKind::simDisk: {
      ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> sim = ZEF_Sim_openDisk(device.text);
      if (!sim) return ZEF_Failure{sim.error()};
      backends.drive = std::move(*sim);
      backends.simulated = true;
      break;
    }
    case ZEF_DeviceSpecKind::ait: {
      std::error_code error;
      if (!std::filesystem::is_directory(device.path, error)) {
        return ZEF_Failure{"no folder " + device.path};
      }
      backends.drive = std::make_shared<DashcamFolder>(device.path);
      // A dashcam folder counts as simulated too, since its backend makes up the drive instead of
      // asking the system.
      backends.simulated = true;
      break;
    }
  }
  return backends;
}
