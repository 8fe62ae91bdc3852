// The files of the Jieli tool folder that Tarnlo writes itself: the tool's
// 38-line configuration and the chip key, and the reading of the tool's
// console output (its verdict and the log of the last run).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "zef_common/stream.h"

inline constexpr std::string_view kZEF_JieliToolFile = "isd_download.exe";
inline constexpr std::string_view kZEF_JieliLoaderFile = "br21loader.bin";
inline constexpr std::string_view kZEF_JieliConfigFile = "isd_tools.cfg";
inline constexpr std::string_view kZEF_JieliKeyFile = "AC690X.key";
inline constexpr std::string_view kZEF_JieliLogFile = "download_info.txt";
inline constexpr std::size_t kZEF_JieliKeySize = 72;

// The configuration, one entry a line; each is written with CR LF.
extern const std::array<std::string_view, 38> kZEF_JieliConfigLines;

// Results of reading the tool's output.
enum ZEF_JieliVerdict : int {
  ZEF_JIELI_VERDICT_COMPLETE = 0,
  ZEF_JIELI_VERDICT_NONE = 1,
  ZEF_JIELI_VERDICT_OFFLINE = 4,
};

// 1, or 0 when the file cannot be created.
[[nodiscard]] int ZEF_Jieli_writeConfigInto(const std::filesystem::path& folder);
// Writes the key file anew unless it holds the key text in its first bytes.
// 1 when the file holds the key afterwards.
[[nodiscard]] int ZEF_Jieli_ensureKey(const std::filesystem::path& folder, std::string_view key);
// The verdict of the tool's output: the first line (of at most 1023 bytes)
// that contains "download complete" gives 0, "Device offline" 4; neither, 1.
[[nodiscard]] int ZEF_Jieli_verdictOf(std::span<const std::uint8_t> output);
// The same for a memory stream holding the output (its bytes up to its
// position), after writing them whole to logPath when one is given.
[[nodiscard]] int ZEF_Jieli_parseOutput(ZEF_Stream* output, const std::filesystem::path* logPath);
