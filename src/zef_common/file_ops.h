// Single files: delete, copy, and whether one can be read.
#pragma once

#include <filesystem>

// 1 when the file was deleted; 0 otherwise (also for a folder).
int ZEF_File_delete(const std::filesystem::path& path);

// 1 when source was copied to target, overwriting an existing target; else 0.
int ZEF_File_copy(const std::filesystem::path& source, const std::filesystem::path& target);

// 1 when path is a file that can be opened for reading; 0 otherwise (also for
// a folder).
int ZEF_File_exists(const std::filesystem::path& path);
