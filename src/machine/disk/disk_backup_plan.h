// The files a backup of a file-mode disk device reads: the data files a
// package write replaces (the drive is emptied first, then "upbuf.dat",
// "set.dat" and the data files written), or with `all` every plain file in
// the drive's root. Files only, found without following a link; a name no
// backup could restore into a root is left out.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine/disk/disk_protocol.h"

// What a file-mode package write leaves on the drive, in the order it writes them.
inline constexpr std::array<std::string_view, 7> kZEF_DiskDataFiles = {
    kZEF_DiskUpbufFile, kZEF_DiskSettingsFile,  kZEF_DiskTarnloCopyFile, kZEF_DiskDisplayFile,
    kZEF_DiskVoiceFile, kZEF_DiskRadarMuteFile, kZEF_DiskGpsFile,
};

// The names, in that order; with `all` the other plain files follow by name.
std::vector<std::string> ZEF_DiskBackup_files(const std::filesystem::path& root, bool all);
