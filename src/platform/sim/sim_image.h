// The memory image files of the simulators: a blank image is made whole
// under a name of this process's own beside it and only then takes its
// name, so a run killed while making it leaves no short image that the next
// run would take for a device of that size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "zef_common/positional_file.h"
#include "zef_common/result.h"

// A new image of `size` bytes of 0xFF at `path`. With `replace` it is put
// over what is there (an empty image); otherwise one that another run put
// there first is opened instead. The partial images of this name that runs
// no longer running left (killed while they made one) are removed first.
ZEF_Result<ZEF_PositionalFile> ZEF_SimImage_make(const std::filesystem::path& path,
                                                 std::uint64_t size, bool replace);
// `length` bytes of 0xFF at `address`.
[[nodiscard]] bool ZEF_SimImage_blank(ZEF_PositionalFile& file, std::uint64_t address,
                                      std::uint64_t length);
