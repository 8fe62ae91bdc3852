// The Linux event source: a libudev monitor on the hidraw, block and usb
// subsystems, and the mount table (mount_watch.h). device_events.h gives the
// mapping of each to the main window's interface classes.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "machine/device_events.h"

struct ZEF_UdevEventOptions {
  // Tests point this at a table of their own (umockdev emulates no mounts).
  std::filesystem::path mountTable = "/proc/self/mounts";
  // How often a table that does not signal its changes (not the kernel's) is re-read.
  std::chrono::milliseconds mountPollInterval{1000};
};

// Null when libudev or its monitor cannot be set up. A mount table that
// cannot be opened only costs the mount events (a log line says so).
std::unique_ptr<ZEF_DeviceEventSource> ZEF_DeviceEvents_createUdev(
    ZEF_UdevEventOptions options = {});
