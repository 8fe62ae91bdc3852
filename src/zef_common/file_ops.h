// Single files: delete, copy, and whether one can be read.
#pragma once

#include <filesystem>
#include <system_error>

// 1 when the file was deleted; 0 otherwise (also for a folder).
int ZEF_File_delete(const std::filesystem::path& path);

// 1 when source was copied to target, overwriting an existing target; else 0, and `why` (when
// given) tells the system's reason.
int ZEF_File_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                  std::error_code* why = nullptr);

// 1 when path is a file that can be opened for reading; 0 otherwise (also for
// a folder).
int ZEF_File_exists(const std::filesystem::path& path);
