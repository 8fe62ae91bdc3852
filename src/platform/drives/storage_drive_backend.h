// The DriveBackend of Windows: the removable drive letters (GetDriveTypeW),
// highest first as the scan walks them, each with the vendor text of the
// physical disk behind its volume (its disk extents, then the storage
// device descriptor of "\\.\PhysicalDriveN"). The root is "E:\", the device
// the volume "\\.\E:". Eject locks and dismounts the volume, so nothing is
// left half written, lets the medium go and ejects it; a refusal is logged
// and told (a lock refused means files are open on the drive: "busy").
#pragma once

#include <memory>

#include "machine/disk/drive_backend.h"

struct ZEF_Win32DriveCalls;

// Over the system's calls.
std::unique_ptr<DriveBackend> ZEF_DriveBackend_createStorage();
// Over the given ones (a test's script); they are copied.
std::unique_ptr<DriveBackend> ZEF_DriveBackend_createStorage(const ZEF_Win32DriveCalls& calls);
