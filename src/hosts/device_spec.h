// What a device text names (ZEF_DeviceSpec), what opening it gave
// (ZEF_DeviceConnection) and what reaches it (ZEF_DeviceBackends): the
// types the device texts (device_text.h) and the kinds' records
// (device_kinds.h) share.
#pragma once

#include <memory>
#include <string>

#include "machine/device_events.h"
#include "machine/disk/drive_backend.h"
#include "machine/hid/hid_backend.h"

enum class ZEF_DeviceSpecKind {
  hidFirst,  // "hid"
  hidPath,   // "hid:PATH"
  simHid,    // "sim-hid:IMAGE[,options]"
  disk,      // "disk:MOUNTPOINT"
  simDisk,   // "sim-disk:FOLDER[,options]"
  ait,       // "ait:FOLDER"
};

struct ZEF_DeviceSpec {
  ZEF_DeviceSpecKind kind = ZEF_DeviceSpecKind::hidFirst;
  // hid:PATH: the interface path; disk:MOUNTPOINT: the mount point; ait:FOLDER: the folder
  std::string path;
  std::string text;  // the argument as given
};

// A device opened through the manager.
struct ZEF_DeviceConnection {
  bool found = false;     // a device was there and is now the connected machine
  bool accepted = false;  // the device check accepted it
  // The backend the machine's links come from; held for the command's run.
  std::shared_ptr<HidBackend> hidBackend;
  // The same for a disk device's drive list.
  std::shared_ptr<DriveBackend> driveBackend;
  // Why no device could be opened when found is false.
  std::string error;
  // Another Tarnlo holds the device: nothing was sent to it, and error says
  // "the device is in use by another Tarnlo (process N)".
  bool inUse = false;
  // The device was there but stopped answering while its information was
  // read (unplugged or stalled): found is false, and the machine is current
  // and marked so (ZEF_Machine_lostWhileRead), which fails an Update job.
  bool lostWhileRead = false;
};

// What reaches exactly the device a text names, without opening it.
struct ZEF_DeviceBackends {
  std::shared_ptr<HidBackend> hid;      // null for a disk device
  std::shared_ptr<DriveBackend> drive;  // null for a HID device
  bool simulated = false;
  // A simulator's own arrivals and removals, as the system's events would
  // tell them (a HID device's unplug-after and replug-after, a disk
  // device's eject); null for a real device and a dashcam folder.
  std::shared_ptr<ZEF_DeviceEventSource> events;
};
