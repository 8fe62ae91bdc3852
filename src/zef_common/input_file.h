// A file the user names (a package, a record file): read only when it is a
// regular file, found without ever waiting on a FIFO or a device, and sized
// in 64 bits. Anything else gets the precise reason it cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "zef_common/result.h"
#include "zef_common/stream.h"

enum class ZEF_InputProblem {
  none,
  missing,       // nothing at the name
  notAFolder,    // a part of the path before the name is not a folder
  folder,        // a folder
  fifo,          // a FIFO (named pipe)
  device,        // a character or block device
  socket,        // a socket
  noPermission,  // it, or a folder on its way, may not be read
  other,         // any other reason the system gives
};

struct ZEF_InputFile {
  ZEF_StreamPtr stream;    // read-only, at its first byte
  std::uint64_t size = 0;  // the whole file, never cut to 32 bits
};

// What is at `path` as the reading program sees it, without opening it:
// ZEF_InputProblem::none for a regular file (links are followed), with the
// system's reason text in *detail for `other`.
[[nodiscard]] ZEF_InputProblem ZEF_Input_problem(const std::filesystem::path& path,
                                                 std::string* detail = nullptr);

// "is a folder, not a file", "no permission to read it", ...: a phrase that
// follows the name the user gave ("x.kpx: is a folder, not a file").
[[nodiscard]] std::string ZEF_Input_describe(ZEF_InputProblem problem,
                                             const std::string& detail = {});

// Opens a regular file for reading. A FIFO, a device, a socket or a folder is
// refused before anything would wait on it; the reason says which (through
// ZEF_Input_describe). The stream's 32-bit size and positions cover only
// files of up to 2^31 - 1 bytes: a caller that takes larger ones reads size.
[[nodiscard]] ZEF_Result<ZEF_InputFile> ZEF_InputFile_open(const std::filesystem::path& path);
