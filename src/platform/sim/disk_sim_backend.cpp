#include "platform/sim/disk_sim_backend.h"

#include <algorithm>

#include "zef_common/path.h"

namespace {

// The one simulated drive, to be seen and not reached.
class ListedOnly final : public DriveBackend {
 public:
  explicit ListedOnly(DriveBackendDrive drive) : drive_(std::move(drive)) {}
  std::vector<DriveBackendDrive> list() override {
    std::error_code ec;
    if (std::filesystem::exists(ZEF_SimDisk_loaderMarker(drive_.root), ec)) return {};
    return {drive_};
  }
  bool eject(const DriveBackendDrive&, std::string* why) override {
    if (why) *why = "a simulated drive that is only looked at is not ejected";
    return false;
  }

 private:
  DriveBackendDrive drive_;
};

}  // namespace

void ZEF_SimDriveBackend::add(std::shared_ptr<ZEF_SimDiskDevice> device) {
  if (!device) return;
  std::lock_guard<std::mutex> guard(lock_);
  devices_.push_back(std::move(device));
}

std::vector<DriveBackendDrive> ZEF_SimDriveBackend::list() {
  std::vector<DriveBackendDrive> drives;
  {
    // lock_ is held while present() takes the device's own lock, so a device must not call back
    // into the backend from under its lock.
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& device : devices_) {
      if (!device->present()) continue;
      drives.push_back({device->folder(), std::string(kSimDiskPrefix) + device->folder().string(),
                        device->vendor()});
    }
  }
  std::sort(drives.begin(), drives.end(),
            [](const DriveBackendDrive& a, const DriveBackendDrive& b) { return a.root > b.root; });
  return drives;
}

bool ZEF_SimDriveBackend::eject(const DriveBackendDrive& drive, std::string* why) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!refusal_.empty()) {
      if (why) *why = refusal_;
      return false;
    }
  }
  std::shared_ptr<ZEF_SimDiskDevice> target = device(drive.root);
  if (!target) {
    if (why) *why = "no simulated drive at " + drive.root.string();
    return false;
  }
  const bool wasThere = target->present();
  target->eject();
  PresenceHandler handler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    handler = handler_;
  }
  if (wasThere && handler) handler(target->folder(), false);
  return true;
}

void ZEF_SimDriveBackend::refuseEjects(std::string why) {
  std::lock_guard<std::mutex> guard(lock_);
  refusal_ = std::move(why);
}

void ZEF_SimDriveBackend::setPresenceHandler(PresenceHandler handler) {
  std::lock_guard<std::mutex> guard(lock_);
  handler_ = std::move(handler);
}

void ZEF_SimDriveBackend::fileClosed(const std::filesystem::path& file) {
  std::vector<std::shared_ptr<ZEF_SimDiskDevice>> devices;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy lets the devices do their file work with lock_ released.
    devices = devices_;
  }
  // Each device looks whether the file is in its own folder.
  for (const auto& device : devices) device->fileClosed(file);
}

std::shared_ptr<ZEF_SimDiskDevice> ZEF_SimDriveBackend::device(
    const std::filesystem::path& root) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& device : devices_) {
    if (ZEF_Path_sameRoot(device->folder(), root)) return device;
  }
  return nullptr;
}

std::shared_ptr<ZEF_SimDiskDevice> ZEF_SimDriveBackend::first() const {
  std::lock_guard<std::mutex> guard(lock_);
  return devices_.empty() ? nullptr : devices_.front();
}

ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> ZEF_Sim_openDisk(std::string_view deviceText) {
  const ZEF_Result<ZEF_SimDiskOptions> options = ZEF_SimDisk_parseOptions(deviceText);
  if (!options) return ZEF_Failure{options.error()};
  std::string error;
  std::shared_ptr<ZEF_SimDiskDevice> device = ZEF_SimDiskDevice::open(*options, &error);
  if (!device) return ZEF_Failure{error};
  auto backend = std::make_unique<ZEF_SimDriveBackend>();
  backend->add(std::move(device));
  return backend;
}

ZEF_Result<std::unique_ptr<DriveBackend>> ZEF_Sim_listDisk(std::string_view deviceText) {
  const ZEF_Result<ZEF_SimDiskOptions> options = ZEF_SimDisk_parseOptions(deviceText);
  if (!options) return ZEF_Failure{options.error()};
  const std::filesystem::path folder = options->folder;
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    return ZEF_Failure{"the drive folder " + options->folder + " is not a folder"};
  }
  return std::unique_ptr<DriveBackend>(std::make_unique<ListedOnly>(
      DriveBackendDrive{folder, std::string(kSimDiskPrefix) + options->folder, options->vendor}));
}
