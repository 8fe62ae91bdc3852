#include "machine/disk/disk_detect.h"

#include <algorithm>
#include <array>

#include "machine/disk/disk_protocol.h"
#include "package/device_records.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/nolink_file.h"
#include "zef_common/path.h"
#include "zef_common/stream.h"

namespace {

bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool trimSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// The hex pass: false when the text is not hex-encoded printable bytes.
bool decodeHex(std::string_view s, std::string& out) {
  out.clear();
  unsigned byte = 0;
  bool half = false;
  bool ended = false;  // a completed 0 byte ends the text; later digits are still checked
  for (char raw : s) {
    const char c = lower(raw);
    int digit;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A blank is a digit here, not a separator: "4 " gives 0x40, and a pair of blanks gives a 0
      // byte and so ends the text.
      digit = 0;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    byte = ((byte << 4) | static_cast<unsigned>(digit)) & 0xFF;
    half = !half;
    // A byte is complete on every second digit: "716F" gives 0x71 and 0x6F, the text "qo". A last
    // digit without a partner is dropped, so "716" gives "q".
    if (half) continue;
    // Plain text made of hex digits can still fail here: "cafe" would start with 0xCA, so the
    // caller goes on to take the text as it stands.
    if (byte != 0 && !printable(static_cast<unsigned char>(byte))) return false;
    if (byte == 0) ended = true;
    if (!ended) out.push_back(static_cast<char>(byte));
    byte = 0;
  }
  return true;
}

std::string trimmed(std::string text) {
  const auto first = std::find_if_not(text.begin(), text.end(), trimSpace);
  if (first == text.end()) return text;  // empty or all whitespace: left as it is
  const auto last = std::find_if_not(text.rbegin(), text.rend(), trimSpace).base();
  return std::string(first, last);
}

// The drive at root among the backend's, if any.
std::optional<DriveBackendDrive> findDrive(DriveBackend& backend,
                                           const std::filesystem::path& root) {
  for (DriveBackendDrive& drive : backend.list()) {
    if (ZEF_Path_sameRoot(drive.root, root)) return std::move(drive);
  }
  return std::nullopt;
}

void writeTrigger(DriveBackend& backend, const std::filesystem::path& root) {
  const std::filesystem::path file = root / kZEF_DiskTriggerFile;
  ZEF_StreamPtr stream(ZEF_Stream_openFile(file, ZEF_STREAM_WRITE));
  if (!stream || !stream->handle) return;  // a trigger that cannot be written is no reason to stop
  const std::string_view trigger = zef_settings::kModeSwitchTrigger;
  ZEF_Stream_write(stream.get(), trigger.data(), static_cast<std::int32_t>(trigger.size()));
  // The stream is released before the backend is told that the file is closed, and the scan ejects
  // only after both. The result of the write is not looked at.
  stream.reset();
  backend.fileClosed(file);
}

}  // namespace

std::string ZEF_Disk_cleanText(std::string_view s) {
  std::string result;
  if (!decodeHex(s, result)) {
    const bool allPrintable = std::all_of(
        s.begin(), s.end(), [](char c) { return printable(static_cast<unsigned char>(c)); });
    // A failed hex pass may have left some decoded characters in result, so it is replaced whole
    // in either case.
    result = allPrintable ? std::string(s) : std::string();
  }
  result = trimmed(std::move(result));
  if (result.size() > kZEF_DiskTextCapacity) result.resize(kZEF_DiskTextCapacity);
  return result;
}

std::string ZEF_Disk_descriptorText(std::span<const std::uint8_t> descriptor, std::int32_t offset) {
  if (offset <= 0 || static_cast<std::size_t>(offset) >= descriptor.size()) return {};
  const auto begin = descriptor.begin() + offset;
  const auto end = std::find(begin, descriptor.end(), std::uint8_t{0});
  return ZEF_Disk_cleanText(std::string(begin, end));
}

ZEF_DiskVendorMatch ZEF_Disk_matchVendor(std::string_view text) {
  ZEF_DiskVendorMatch match;
  if (equalsIgnoringCase(text, kZEF_DiskVendorModeSwitch)) {
    match.code = ZEF_DISK_MODE_SWITCH;
    return match;
  }
  // The containment test counts case; the prefix that carries the disk code does not.
  if (equalsIgnoringCase(text, kZEF_DiskVendorJieli) ||
      text.find(kZEF_DiskVendorQorv) != std::string_view::npos) {
    match.code = ZEF_DISK_DEVICE;
    if (text.size() >= kZEF_DiskVendorQorv.size() &&
        equalsIgnoringCase(text.substr(0, kZEF_DiskVendorQorv.size()), kZEF_DiskVendorQorv)) {
      // "qorvAB" gives 0x41, 0x42, 0, 0 and so the disk code 0x4241. A device matched by the other
      // name, or by a "qorv" further into the text, keeps the disk code 0.
      std::array<std::uint8_t, 4> code{};  // characters past the end count as 0
      for (std::size_t i = 0; i < code.size() && 4 + i < text.size(); ++i) {
        code[i] = static_cast<std::uint8_t>(text[4 + i]);
      }
      match.diskCode = zef::bytes::loadLe32(code.data());
    }
  }
  return match;
}

bool ZEF_Disk_hasDashcamMarker(const std::filesystem::path& root) {
  // Only a plain file at the name: a FIFO there must not hold up the scan.
  const std::optional<std::vector<std::uint8_t>> head =
      ZEF_NoLink_readHead(root / kZEF_DiskDashcamMarkerFile, 4);
  return head && head->size() == 4 && zef::bytes::loadLe32(head->data()) == kZEF_RecordMarker;
}

void ZEF_Disk_scan(DriveBackend* backend, const ZEF_DiskFoundHandler& found,
                   const ZEF_DiskEjectRefused& refused) {
  if (backend == nullptr) return;
  for (const DriveBackendDrive& drive : backend->list()) {
    if (!drive.vendor) continue;  // no storage description: never recognised
    const ZEF_DiskVendorMatch match = ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive.vendor));
    int code = match.code;
    if (code == ZEF_DISK_MODE_SWITCH) {
      // The trigger goes first: once the medium is ejected (unmounted) the
      // root no longer leads to the device.
      writeTrigger(*backend, drive.root);
      std::string why;
      if (!backend->eject(drive, &why) && refused) {
        refused(drive.root, why);
        continue;
      }
    } else if (code == ZEF_DISK_NOTHING && ZEF_Disk_hasDashcamMarker(drive.root)) {
      code = ZEF_DISK_DASHCAM;
    }
    if (code != ZEF_DISK_NOTHING && found) found(code, drive.root, match.diskCode);
  }
}

int ZEF_Disk_identify(DriveBackend* backend, const std::filesystem::path& root) {
  if (backend == nullptr) return ZEF_DISK_NOTHING;
  const std::optional<DriveBackendDrive> drive = findDrive(*backend, root);
  // A drive without vendor text is given up before the marker file is tried, just as in the scan,
  // so the two agree on it.
  if (!drive || !drive->vendor) return ZEF_DISK_NOTHING;
  const int code = ZEF_Disk_matchVendor(ZEF_Disk_cleanText(*drive->vendor)).code;
  if (code != ZEF_DISK_NOTHING) return code;
  return ZEF_Disk_hasDashcamMarker(drive->root) ? ZEF_DISK_DASHCAM : ZEF_DISK_NOTHING;
}
