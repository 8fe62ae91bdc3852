// Taking files out of zip archives: all entries below a folder (a tool
// bundle), the first entry a hook accepts into a stream (a package inside a
// downloaded archive), or one entry found by its bare file name.
//
// Entry names are read as zip_names.h says (UTF-8, else GBK; "\" is a
// separator like "/"). An entry is read only up to the size its header gives,
// and a short, long or corrupt entry (bad CRC), one in a form the reader does
// not take (zip_reader.h) or a failed write is a failure; the reason is logged.
// One extraction writes at most `limit` bytes (the build's unpack bound): an
// entry whose header gives more than is left of it is refused before a byte
// of it is written, which is what stops a zip bomb.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tarnlo_settings.h"
#include "zef_common/stream.h"

// Writes every entry below targetFolder, keeping the entries' relative paths
// and creating the folders along them; folder entries create their folder.
// An entry whose name is absolute, has a ".." part or cannot be a file name
// on both systems (ZEF_ZipName_relativePath) is refused. Stops at the
// first entry that fails or is refused and returns false, having removed
// every file it wrote and every folder it made; true when every entry was
// written (also for an archive without entries).
[[nodiscard]] bool ZEF_Zip_extractAll(const std::filesystem::path& archive,
                                      const std::filesystem::path& targetFolder,
                                      std::uint64_t limit = zef_settings::kUnpackMaxBytes);

// The package hook. Step 0: entryName is an entry's name from its last "/"
// on (the "/" included; the whole name when there is none); return 1 to take
// that entry. Step 1: value is the taken entry's size. Step 2: value is the
// number of bytes written so far, after each chunk. Returns are ignored
// except in step 0.
using ZEF_ExtractHook =
    std::function<int(int step, std::string_view entryName, std::uint64_t value)>;

// Writes the first non-empty entry that the hook takes into target. False
// when the archive cannot be read, the entry is larger than limit, the copy
// fails, or no entry was taken; what reached target by then is the
// caller's to drop.
[[nodiscard]] bool ZEF_Zip_extractPackage(const std::filesystem::path& archive, ZEF_Stream* target,
                                          const ZEF_ExtractHook& hook,
                                          std::uint64_t limit = zef_settings::kUnpackMaxBytes);

// Writes the first non-empty entry whose name after its last "/" equals
// fileName, ignoring ASCII case, to the file target. False when the archive
// cannot be read, no entry matches, the entry is larger than limit, or the
// copy fails (a partly written target file is removed).
[[nodiscard]] bool ZEF_Zip_extractNamed(const std::filesystem::path& archive,
                                        std::string_view fileName,
                                        const std::filesystem::path& target,
                                        std::uint64_t limit = zef_settings::kUnpackMaxBytes);
