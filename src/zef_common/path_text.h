// Text in the program is UTF-8; a file name on Windows is UTF-16. These turn
// one into the other without loss on every system: std::filesystem::path of
// a std::string, and path::string(), go through the ANSI code page there and
// garble any name outside it (a Chinese file name on a Western system).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A malformed UTF-8 sequence becomes U+FFFD on Windows; on Linux the bytes
// are the name as they are.
std::filesystem::path ZEF_Path_fromUtf8(std::string_view text);
std::string ZEF_Path_toUtf8(const std::filesystem::path& path);
