// The Wine prefix in which the program runs vendor tools, and how a path of this machine reads
// inside it. The prefix is the program's own (in its data folder), apart from any prefix of the
// user's, and is made by Wine on its first start there.
#pragma once

#include <filesystem>
#include <string>

#include "zef_common/launcher.h"  // ZEF_Wine_defaultPrefix, ZEF_Wine_prefixReady

// The Windows form of `path` for programs in `prefix`: the drive of the prefix's dosdevices
// folder whose target holds it most closely ("Z:" is the whole file system in a new prefix), its
// letter, then the rest with backslashes. Without such a drive (no prefix yet), the Z: form.
std::u16string ZEF_Wine_windowsPath(const std::filesystem::path& prefix,
                                    const std::filesystem::path& path);
