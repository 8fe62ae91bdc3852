#include "platform/drives/linux_drive_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/mount_table.h"
#include "zef_common/log.h"

namespace {

// RAII for the two libudev objects the backend walks with.
struct UdevRelease {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevRelease>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevRelease>;
using DevicePtr = std::unique_ptr<udev_device, UdevRelease>;

// One block device (a disk or a partition) of a removable disk.
struct BlockNode {
  std::string node;      // "/dev/sdb1"
  std::string diskNode;  // "/dev/sdb"
  std::optional<std::string> vendor;
};

// Copies the value, because libudev's text goes with the device. A null device counts as a missing
// attribute, so callers can pass a parent lookup straight in.
std::optional<std::string> attribute(udev_device* device, const char* name) {
  if (device == nullptr) return std::nullopt;
  const char* value = udev_device_get_sysattr_value(device, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A missing attribute compares unequal to "1" and falls through to the USB test, which also takes
// in USB hard disks that report themselves as fixed.
bool removable(udev_device* disk) {
  if (attribute(disk, "removable") == "1") return true;
  return udev_device_get_parent_with_subsystem_devtype(disk, "usb", "usb_device") != nullptr;
}

// The vendor text of the SCSI device behind a disk (what Windows' storage
// descriptor carries as its vendor id).
std::optional<std::string> vendorText(udev_device* disk) {
  // libudev ties a parent to its child, so this pointer gets no DevicePtr; releasing it here would
  // drop a reference that is not ours.
  udev_device* scsi = udev_device_get_parent_with_subsystem_devtype(disk, "scsi", "scsi_device");
  if (auto vendor = attribute(scsi, "vendor")) return vendor;
  return attribute(disk, "device/vendor");
}

std::vector<BlockNode> removableNodes() {
  std::vector<BlockNode> nodes;
  UdevPtr u(udev_new());
  if (!u) return nodes;
  EnumeratePtr e(udev_enumerate_new(u.get()));
  // A failed enumeration gives an empty list, which callers cannot tell from having no removable
  // disks.
  if (!e || udev_enumerate_add_match_subsystem(e.get(), "block") < 0 ||
      udev_enumerate_scan_devices(e.get()) < 0) {
    return nodes;
  }
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
    DevicePtr device(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    const char* type = udev_device_get_devtype(device.get());
    const char* node = udev_device_get_devnode(device.get());
    if (type == nullptr || node == nullptr) continue;
    // A partition is judged by its disk, since the removable attribute sits there. A whole disk
    // stands for itself, which covers a file system made without a partition table. The parent
    // lives as long as device, so its values are copied before the loop moves on.
    udev_device* disk =
        std::string_view(type) == "partition"
            ? udev_device_get_parent_with_subsystem_devtype(device.get(), "block", "disk")
            : (std::string_view(type) == "disk" ? device.get() : nullptr);
    if (disk == nullptr || !removable(disk)) continue;
    const char* diskNode = udev_device_get_devnode(disk);
    if (diskNode == nullptr) continue;
    nodes.push_back({node, diskNode, vendorText(disk)});
  }
  return nodes;
}

// The mount's source names the node, directly or through a link (by-uuid).
bool sourceIs(const std::string& source, const std::string& node) {
  if (source == node) return true;
  // Sources such as "tmpfs" or "proc" are not paths, and canonical would look them up in the
  // current directory.
  if (source.empty() || source[0] != '/') return false;
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(source, ec);
  return !ec && real == node;
}

// START STOP UNIT and PREVENT ALLOW MEDIUM REMOVAL, as eject(1) sends them.
bool sendScsi(int fd, const std::array<std::uint8_t, 6>& cdb) {
  std::array<std::uint8_t, 32> sense{};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = cdb.size();
  io.cmdp = const_cast<std::uint8_t*>(cdb.data());
  io.dxfer_direction = SG_DXFER_NONE;
  io.sbp = sense.data();
  io.mx_sb_len = sense.size();
  io.timeout = 10000;
  // A successful ioctl says only that the request was carried out; the device, host and driver
  // statuses below tell whether the command worked. The timeout above is in milliseconds, so a
  // command may take 10 seconds.
  if (::ioctl(fd, SG_IO, &io) < 0) return false;
  return io.status == 0 && io.host_status == 0 && io.driver_status == 0;
}

bool scsiEject(const std::string& diskNode) {
  // O_NONBLOCK lets the open succeed without a medium in the drive.
  const int fd = ::open(diskNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The order matters, since a drive whose medium is locked refuses to eject it. The first failure
  // skips the remaining commands, and the node is closed either way.
  const bool ok = sendScsi(fd, {0x1E, 0, 0, 0, 0x00, 0}) &&  // allow medium removal
                  sendScsi(fd, {0x1B, 0, 0, 0, 0x01, 0}) &&  // start
                  sendScsi(fd, {0x1B, 0, 0, 0, 0x02, 0});    // stop and eject
  ::close(fd);
  return ok;
}

class LinuxDriveBackend : public DriveBackend {
 public:
  explicit LinuxDriveBackend(ZEF_LinuxDriveOptions options) : options_(std::move(options)) {}

  std::vector<DriveBackendDrive> list() override {
    const std::vector<BlockNode> nodes = removableNodes();
    const std::vector<ZEF_MountEntry> mounts = ZEF_MountTable_read(options_.mountTable);
    std::vector<DriveBackendDrive> drives;
    for (const BlockNode& node : nodes) {
      // The first mount of a node is its drive; later ones (bind mounts) are the same files.
      const auto mount = std::find_if(mounts.begin(), mounts.end(), [&](const ZEF_MountEntry& m) {
        return sourceIs(m.source, node.node);
      });
      // A removable device that is not mounted has no root to offer and is left out of the list.
      if (mount == mounts.end()) continue;
      drives.push_back({mount->target, node.node, node.vendor});
    }
    std::sort(
        drives.begin(), drives.end(),
        [](const DriveBackendDrive& a, const DriveBackendDrive& b) { return a.root > b.root; });
    return drives;
  }

  bool eject(const DriveBackendDrive& drive, std::string* why) override {
    const auto refuse = [why](std::string text) {
      if (why) *why = std::move(text);
      return false;
    };
    const std::vector<BlockNode> nodes = removableNodes();
    const auto self = std::find_if(nodes.begin(), nodes.end(),
                                   [&](const BlockNode& n) { return n.node == drive.device; });
    if (self == nodes.end()) return refuse(drive.device + " is no (longer a) removable drive");
    const std::string diskNode = self->diskNode;
    if (way() == ZEF_EjectWay::udisks) {
      const ZEF_Result<int> done = ZEF_Udisks_eject(drive.device, options_.udisks);
      if (!done) {
        ZEF_LOG("cannot eject %s as a desktop user (only root may unmount and eject directly): %s",
                drive.device.c_str(), done.error().c_str());
        return refuse(done.error());
      }
      return true;
    }
    // Every file system on the disk goes first, so nothing is left half written.
    for (const ZEF_MountEntry& mount : ZEF_MountTable_read(options_.mountTable)) {
      const bool onDisk = std::any_of(nodes.begin(), nodes.end(), [&](const BlockNode& n) {
        return n.diskNode == diskNode && sourceIs(mount.source, n.node);
      });
      if (!onDisk) continue;
      if (::umount2(mount.target.c_str(), 0) != 0 && errno != EINVAL && errno != ENOENT) {
        const int error = errno;
        ZEF_LOG("cannot unmount %s: errno %d", mount.target.c_str(), error);
        return refuse("cannot unmount " + mount.target.string() + ": " + std::strerror(error));
      }
    }
    if (!scsiEject(diskNode)) return refuse("the eject command to " + diskNode + " failed");
    return true;
  }

 private:
  // An explicit option wins. Otherwise the effective user decides, so a program running with
  // root's rights goes direct.
  ZEF_EjectWay way() const {
    if (options_.ejectWay != ZEF_EjectWay::automatic) return options_.ejectWay;
    return ::geteuid() == 0 ? ZEF_EjectWay::direct : ZEF_EjectWay::udisks;
  }

  ZEF_LinuxDriveOptions options_;
};

}  // namespace

std::unique_ptr<DriveBackend> ZEF_DriveBackend_createLinux(ZEF_LinuxDriveOptions options) {
  // Tests just once whether libudev can be set up and is released on return; each enumeration
  // makes its own context.
  UdevPtr probe(udev_new());
  if (!probe) return nullptr;
  return std::make_unique<LinuxDriveBackend>(std::move(options));
}
