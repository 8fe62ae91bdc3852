// Unmounting and ejecting a drive through udisks2 over D-Bus, the way a
// desktop user may: the unmount system call and SCSI commands on the disk
// node are for root only. The block device is found among udisks2's
// objects by its node; every mounted file system on the same drive is
// unmounted (Filesystem.Unmount) and the drive ejected (Drive.Eject). A
// drive is not powered off: a mode-switch device has to stay on the bus to
// come back as a HID device. The user's session may be asked for
// authorisation (interactive authorisation is allowed on the calls).
#pragma once

#include <string>

#include "zef_common/result.h"

struct ZEF_UdisksOptions {
  // The bus to reach udisks2 on; empty for the system bus (which
  // DBUS_SYSTEM_BUS_ADDRESS may point elsewhere).
  std::string busAddress;
};

// The number of file systems unmounted, or why the drive could not be
// unmounted and ejected ("udisks2 refused to unmount /media/u/STICK:
// org.freedesktop.DBus.Error.AccessDenied: …"). `device` is the block
// device of the drive or of one of its partitions ("/dev/sdb1").
ZEF_Result<int> ZEF_Udisks_eject(const std::string& device, const ZEF_UdisksOptions& options = {});
