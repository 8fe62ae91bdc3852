// The DriveBackend of Linux: removable block devices from libudev (a disk
// whose "removable" attribute is 1, or one that sits on USB), each with the
// vendor text of its SCSI device, at the mount points the mount table gives
// for it. The drive list takes the place of Windows' drive letters: highest
// mount point first, as the letters went from z down. Eject unmounts every
// file system of the disk and sends the SCSI eject to the disk itself; only
// root may, so for a desktop user the same goes through udisks2
// (platform/eject), and a refusal there is logged and fails the eject.
#pragma once

#include <filesystem>
#include <memory>

#include "machine/disk/drive_backend.h"
#include "platform/eject/udisks_eject.h"

enum class ZEF_EjectWay {
  automatic,  // direct as root, through udisks2 otherwise
  direct,     // the unmount system call and SCSI commands on the disk node
  udisks,     // udisks2 over D-Bus, as a desktop user may
};

struct ZEF_LinuxDriveOptions {
  // Tests point this at a table of their own (umockdev emulates no mounts).
  std::filesystem::path mountTable = "/proc/self/mounts";
  ZEF_EjectWay ejectWay = ZEF_EjectWay::automatic;
  ZEF_UdisksOptions udisks;
};

// Null when libudev cannot be set up.
std::unique_ptr<DriveBackend> ZEF_DriveBackend_createLinux(ZEF_LinuxDriveOptions options = {});
