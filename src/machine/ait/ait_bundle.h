// Where the dashcam tool comes from. A user may install the vendor's tool
// bundle (the folder with "DownloadTool.exe", "DiskInfo.ini" and
// "CodeRes") into their data folder; it is then used as it is, in place of
// any download and without a digest. A downloaded bundle runs only when its
// program's SHA-256 is the one the build pins. Either way the tool runs
// from the program's private copy, since it changes its own "CodeRes".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "zef_common/result.h"

inline constexpr std::string_view kZEF_AitToolName = "dashcam";

// The user's bundle folder (the configured one, else ZEF_Path_userTool
// ("dashcam")), whether or not anything is installed there.
std::filesystem::path ZEF_Ait_userBundleFolder();
// That folder when it holds the tool's program; empty otherwise.
std::filesystem::path ZEF_Ait_installedBundle();
// The digest a downloaded bundle's program must have (hex); empty: none
// may run.
std::string ZEF_Ait_pinnedDigest();

// Makes `work` a fresh copy of the user's bundle (what was there is removed
// first) and marks it the private tool folder.
ZEF_Result<void> ZEF_Ait_copyBundle(const std::filesystem::path& source,
                                    const std::filesystem::path& work);
// Makes `work` the unpacked archive, kept and marked the private tool folder
// only when its program matches the pinned digest; otherwise it is removed.
ZEF_Result<void> ZEF_Ait_unpackBundle(const std::filesystem::path& archive,
                                      const std::filesystem::path& work);
