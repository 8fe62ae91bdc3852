// The system's side of device_lock.cpp (only it and device_lock_*.cpp include this).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "zef_common/os_file.h"

// The text a drive root's lock file is named after: its absolute path as UTF-8, without
// trailing separators, in the form two names of the same drive share.
std::string ZEF_DeviceLock_rootKey(const std::filesystem::path& root);

// A lock file of the lock folder for `key` (the text that names one device): KIND-, the key
// with every byte outside [A-Za-z0-9.-] written as _XX, ".lock"; a name that would be too long
// is KIND- and the key's SHA-256 instead. Empty without a lock folder or a key.
std::filesystem::path ZEF_DeviceLock_fileNamed(std::string_view kind, const std::string& key);

// Removes a lock file that `held` (its first lock, still held) has open, when
// the name still is that file: one another Tarnlo removed and made anew
// meanwhile is not this lock's. Where the system cannot tell, it leaves the
// file. (Windows deletes it as its last handle, the held one, closes.)
void ZEF_DeviceLock_removeFile(const std::filesystem::path& file, const ZEF_OsFile& held);
