// The simulators' own goings and comings as device events: a simulated HID
// device that unplugs (its unplug-after, or unplug()) or comes back (its
// replug-after), and a simulated drive that is ejected, told to an event
// source as the udev source tells a hidraw node's or an unmounted drive's.
// So the desktop program follows a simulator as it follows a real device.
#pragma once

#include <memory>

#include "platform/events/sim_device_events.h"
#include "platform/sim/disk_sim_backend.h"
#include "platform/sim/hid_sim_backend.h"

// HID: 4 HID removal or arrival, the device's path and ids.
void ZEF_SimPresence_report(ZEF_SimHidBackend& backend,
                            std::shared_ptr<ZEF_SimDeviceEvents> events);
// Disk: 3 disk removal, path the drive's device text ("sim-disk:FOLDER").
void ZEF_SimPresence_report(ZEF_SimDriveBackend& backend,
                            std::shared_ptr<ZEF_SimDeviceEvents> events);
