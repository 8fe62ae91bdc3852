// The one value Tarnlo reads from the dashcam tool's "DiskInfo.ini": "Size"
// in the section "Part_0", the size of the card's update area in 512-byte
// sectors. Only as much of the file's form as that needs is taken: a
// section header is "[" with its name in characters two to seven and "]"
// as the eighth, the key is exactly four characters before an "=" in the
// fifth place, names ignore case, and ";" starts a comment line (as does
// "#" before the section).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "zef_common/stream.h"

enum ZEF_IniResult : int {
  ZEF_INI_OK = 0,
  ZEF_INI_NO_ARGUMENT = -1,
  ZEF_INI_CANNOT_OPEN = -10,
  ZEF_INI_NO_SECTION = -20,  // the file ended before a "[Part_0]" header
  ZEF_INI_NO_KEY = -30,      // the section ended (the next header, or the file) before "Size="
  ZEF_INI_EMPTY_VALUE = -40,
};

// Lines are read as ZEF_Stream_readLine gives them, at most this many bytes
// with the terminator; a longer line reads as several.
inline constexpr std::int32_t kZEF_IniLineCapacity = 256;
// A tool's description is a few lines: no more of the file is read.
inline constexpr std::size_t kZEF_IniMaxBytes = 1u << 20;

// A ZEF_IniResult, with the size in *out on ZEF_INI_OK (0 from the moment
// the key is found). A value starting with "0x" is hex, read as bytes (two
// digits each, an odd count with a leading 0) of which at most the first
// four make a big-endian number; any other value is decimal after leading
// blanks, up to the first non-digit, held at 0xFFFFFFFF when larger.
[[nodiscard]] int ZEF_Ini_readPart0Size(const std::filesystem::path& path, std::uint32_t* out);
// The same over an open stream, read from its position on.
[[nodiscard]] int ZEF_Ini_readPart0SizeFrom(ZEF_Stream* stream, std::uint32_t* out);
// The same over the bytes of a file.
[[nodiscard]] int ZEF_Ini_part0SizeOf(std::span<const std::uint8_t> text, std::uint32_t* out);
// What a result other than ZEF_INI_OK says of the file named `name`:
// "DiskInfo.ini has no [Part_0] section", ...
std::string ZEF_Ini_describe(int result, const std::string& name);
