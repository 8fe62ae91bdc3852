/*
 * Writes the configuration and key files of the Jieli tool and turns the tool's console output
 * into a verdict. The configuration is created anew on each call, while the key is rewritten only
 * when its leading bytes differ. Output goes to the log first, when a path is given, and then
 * through a line scan that stops at the first phrase it knows.
 */
#include "machine/disk/jieli_tool_files.h"

#include <algorithm>
#include <string>

#include "machine/disk/drive_file.h"

const std::array<std::string_view, 38> kZEF_JieliConfigLines = {
    "CHIP_ID=AC692X;",
    "FLASH_ID=EF4016;",
    "FLASH_protect_range=1;",
    "CFG_ZONE_SIZE=4K;",
    "SPI_INPUT_DELAY=1;",
    "SPI_CSMODE=1;",
    "SPI_DATA_WIDTH=2;",
    "SPI_IS_CONTINUE_READ=0;",
    "SPI_IS_OUTPUT=1;",
    "SPI_CLK_DIV=5;",
    "SPI_CS_DESELECT = 8;",
    "",
    "osc = OSC0;",
    "osc_freq = 24M;",
    "osc_hc_en = 1;",
    "osc_1pin_en = 1;",
    "",
    "SPECIAL_AREA_START;",
    "{",
    "PDCTNAME=jl_692X;",
    "BOOT_FIRST=1;",
    "UPVR_CTL=0;",
    "PRCT_ADR=0;",
    "PRCT_LEN=CODE_LEN;",
    "PRCT_OPT=0;",
    "BTIF_ADR=AUTO;",
    "BTIF_LEN=0x1000;",
    "BTIF_OPT=0;",
    "VMIF_ADR=AUTO;",
    "VMIF_LEN=0x10000;",
    "VMIF_OPT=0;",
    "WTIF_ADR=BEGIN_END;",
    "WTIF_LEN=0x1000;",
    "WTIF_OPT=0;",
    "}",
    "SPECIAL_AREA_END;",
    "",
    "",
};

namespace {

constexpr std::string_view kComplete = "download complete";
constexpr std::string_view kOffline = "Device offline";
constexpr std::size_t kLineCapacity = 1023;

}  // namespace

int ZEF_Jieli_writeConfigInto(const std::filesystem::path& folder) {
  std::string text;
  for (std::string_view line : kZEF_JieliConfigLines) {
    text.append(line);
    text.append("\r\n");
  }
  zef::disk::DriveFile file(nullptr, folder / kZEF_JieliConfigFile);
  return file.create() && file.write(text.data(), text.size()) ? 1 : 0;
}

int ZEF_Jieli_ensureKey(const std::filesystem::path& folder, std::string_view key) {
  const std::filesystem::path path = folder / kZEF_JieliKeyFile;
  // Reads no more than the key's length, so a file that goes on after the key still counts as
  // holding it. A shorter or different file is rewritten.
  const auto held = zef::disk::readHead(path, key.size());
  if (held && held->size() == key.size() && std::equal(key.begin(), key.end(), held->begin())) {
    return 1;
  }
  zef::disk::DriveFile file(nullptr, path);
  return file.create() && file.write(key.data(), key.size()) ? 1 : 0;
}

int ZEF_Jieli_verdictOf(std::span<const std::uint8_t> output) {
  const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // A line ends at its line feed or after the reader's capacity.
    const std::size_t feed = text.find('\n', at);
    // Taking feed + 1 keeps the line feed in its line, so each round advances by at least one byte
    // and the loop ends. A run of 2000 bytes without a line feed is read as 0 to 1023, then 1023
    // to 2000.
    const std::size_t end = std::min(
        {feed == std::string_view::npos ? text.size() : feed + 1, at + kLineCapacity, text.size()});
    const std::string_view line = text.substr(at, end - at);
    // If one line holds both phrases, completion wins; across lines the earlier one decides.
    if (line.find(kComplete) != std::string_view::npos) return ZEF_JIELI_VERDICT_COMPLETE;
    if (line.find(kOffline) != std::string_view::npos) return ZEF_JIELI_VERDICT_OFFLINE;
    at = end;
  }
  return ZEF_JIELI_VERDICT_NONE;
}

int ZEF_Jieli_parseOutput(ZEF_Stream* output, const std::filesystem::path* logPath) {
  const std::uint8_t* data = ZEF_Stream_memoryData(output);
  const std::int32_t length = ZEF_Stream_tell(output);
  // A null buffer or a position of zero or less gives an empty span, and so no verdict.
  const std::span<const std::uint8_t> bytes(data, data != nullptr && length > 0 ? length : 0);
  if (logPath != nullptr && !logPath->empty()) {
    zef::disk::DriveFile log(nullptr, *logPath);
    if (log.create()) log.write(bytes.data(), bytes.size());
  }
  return ZEF_Jieli_verdictOf(bytes);
}
