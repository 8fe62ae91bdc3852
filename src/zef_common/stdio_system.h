// The system's side of the C library's files for stream.cpp: opening a path of any name, and
// positions past 2 GiB (a long is 32 bits on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

std::FILE* ZEF_Stdio_open(const std::filesystem::path& path, const char* mode);
std::int64_t ZEF_Stdio_tell(std::FILE* file);
bool ZEF_Stdio_seek(std::FILE* file, std::int64_t offset, int whence);
