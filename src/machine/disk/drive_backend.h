// The seam between drive detection and the operating system: which removable
// drives are present (where they are mounted, which block device is behind
// them, the vendor text their storage reports), a way to eject one, and a
// notice when the disk machine has finished writing a file on a drive. The
// detection and the disk machine in this folder speak only through it; the
// backends live in platform/ (libudev and the mount table on Linux, the disk
// simulator for tests and the demo).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct DriveBackendDrive {
  // Where the drive's file system is reached (a mount point, or the
  // simulator's folder).
  std::filesystem::path root;
  // The block device behind it ("/dev/sdb1"), or the simulator's name.
  std::string device;
  // The vendor text of the storage device as it reports it, before any
  // cleaning; none when the storage description could not be read (such a
  // drive is never recognised).
  std::optional<std::string> vendor;
};

class DriveBackend {
 public:
  virtual ~DriveBackend() = default;
  // Removable drives only, in the order the scan walks them: highest root first.
  virtual std::vector<DriveBackendDrive> list() = 0;
  // Unmounts the drive and ejects its medium; true when the eject was sent.
  // When it was not, *why (when given) says what the system said.
  virtual bool eject(const DriveBackendDrive& drive, std::string* why = nullptr) = 0;
  // The disk machine finished writing (and closed) this file on a drive. A
  // real device watches its own file system; the simulator acts here.
  virtual void fileClosed(const std::filesystem::path& /*file*/) {}
};
