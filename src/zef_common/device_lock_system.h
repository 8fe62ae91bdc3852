// The system's side of device_lock.cpp (only it and device_lock_*.cpp include this).
#pragma once

#include <filesystem>
#include <string>

// The text a drive root's lock file is named after: its absolute path as UTF-8, without
// trailing separators, in the form two names of the same drive share.
std::string ZEF_DeviceLock_rootKey(const std::filesystem::path& root);
