// The system's side of device_lock.cpp (only it and device_lock_*.cpp include this).
#pragma once

#include <filesystem>
#include <string>

#include "zef_common/os_file.h"

// The text a drive root's lock file is named after: its absolute path as UTF-8, without
// trailing separators, in the form two names of the same drive share.
std::string ZEF_DeviceLock_rootKey(const std::filesystem::path& root);

// Removes a drive's lock file that `held` (its first lock, still held) has
// open, when the name still is that file: one another Tarnlo removed and made
// anew meanwhile is not this lock's. Where the system cannot tell, it leaves
// the file.
void ZEF_DeviceLock_removeFile(const std::filesystem::path& file, const ZEF_OsFile& held);
