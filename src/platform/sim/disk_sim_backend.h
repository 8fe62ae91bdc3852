// The DriveBackend over simulated disk devices: the seam that tests, the
// demo and `tarnlo-cli --device sim-disk:…` use in place of libudev and the
// mount table. Each device's folder is its drive root; a device that was
// ejected or sits in its loader is not listed. The backend passes the
// disk machine's file-closed notices to the device whose folder holds the
// file, which is where a command-mode device takes its frames.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk/drive_backend.h"
#include "platform/sim/disk_sim_device.h"
#include "zef_common/result.h"

class ZEF_SimDriveBackend : public DriveBackend {
 public:
  void add(std::shared_ptr<ZEF_SimDiskDevice> device);

  // Present devices, highest root first.
  std::vector<DriveBackendDrive> list() override;
  bool eject(const DriveBackendDrive& drive, std::string* why = nullptr) override;
  void fileClosed(const std::filesystem::path& file) override;

  // Told when a device of this backend leaves the drive list through an
  // eject, with its root: what a system's device events would report.
  using PresenceHandler = std::function<void(const std::filesystem::path& root, bool present)>;
  void setPresenceHandler(PresenceHandler handler);

  // From now on every eject is refused with this text, as a system that
  // finds the drive busy says (empty: ejects go through again).
  void refuseEjects(std::string why);

  // The device of a root (null when none).
  std::shared_ptr<ZEF_SimDiskDevice> device(const std::filesystem::path& root) const;
  // The first device added (null when none).
  std::shared_ptr<ZEF_SimDiskDevice> first() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<ZEF_SimDiskDevice>> devices_;
  PresenceHandler handler_;
  std::string refusal_;
};

// The backend with the one device that a "sim-disk:FOLDER[,…]" text
// describes; or why not, when the text is invalid or the device cannot be
// set up.
[[nodiscard]] ZEF_Result<std::unique_ptr<ZEF_SimDriveBackend>> ZEF_Sim_openDisk(
    std::string_view deviceText);
// A backend that lists that device's drive as ZEF_Sim_openDisk's would (not
// while it sits in its loader), without making its folder, memory image or
// log and without touching its files: a look at it changes nothing. Its
// eject is refused. Why not, when the text is invalid or FOLDER is a file.
[[nodiscard]] ZEF_Result<std::unique_ptr<DriveBackend>> ZEF_Sim_listDisk(
    std::string_view deviceText);
