/*
 * Parses a firmware bundle held in memory and writes its files into a folder. Unpacking goes
 * through the reader, which checks the marker, the table's extent, and each entry's range and name
 * before it hands anything out, so no file is written from a table that fails partway. Entries
 * hold offsets, not the files' bytes, so the bundle's memory must stay valid until unpacking
 * returns.
 */
#include "machine/disk/jieli_bundle.h"

#include <algorithm>
#include <array>

#include "machine/disk/drive_file.h"
#include "package/device_records.h"
#include "zef_common/bytes.h"
#include "zef_common/log.h"

namespace {

// The files the tool folder's digests vouch for: a bundle never replaces them.
constexpr std::array<std::string_view, 2> kToolFiles = {"isd_download.exe", "br21loader.bin"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool ZEF_Jieli_isBundle(std::span<const std::uint8_t> bundle) {
  return zef::bytes::fits(bundle.size(), ZEF_JieliBundle::kMarkerAt, 4) &&
         zef::bytes::le32(bundle, ZEF_JieliBundle::kMarkerAt) == kZEF_RecordMarker;
}

bool ZEF_Jieli_safeFileName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  // "/" and "\" separate folders, ":" makes a Windows path absolute or names a stream.
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  // The cast matters where char is signed: a byte such as 0xC3 in a UTF-8 name would be negative
  // and count as a control character.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  // Letter case is ignored because "ISD_Download.EXE" names the tool itself on a file system that
  // ignores case.
  return std::none_of(kToolFiles.begin(), kToolFiles.end(),
                      [&](std::string_view tool) { return equalsIgnoringCase(name, tool); });
}

std::optional<std::vector<ZEF_JieliBundleEntry>> ZEF_Jieli_readBundle(
    std::span<const std::uint8_t> bundle) {
  if (!ZEF_Jieli_isBundle(bundle) ||
      !zef::bytes::fits(bundle.size(), ZEF_JieliBundle::kCountAt, 4)) {
    return std::nullopt;
  }
  // Kept in 64 bits so the extent below cannot wrap: three entries need 8 + 3 * 58 = 182 bytes.
  const std::uint64_t count = zef::bytes::le32(bundle, ZEF_JieliBundle::kCountAt);
  // The count comes from the package: the table must lie inside the bundle
  // before anything is made for it.
  if (ZEF_JieliBundle::kEntriesAt + count * ZEF_JieliBundle::kEntrySize > bundle.size()) {
    return std::nullopt;
  }
  std::vector<ZEF_JieliBundleEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> raw = bundle.subspan(
        ZEF_JieliBundle::kEntriesAt + i * ZEF_JieliBundle::kEntrySize, ZEF_JieliBundle::kEntrySize);
    const auto nameEnd = std::find(raw.begin(), raw.begin() + ZEF_JieliBundle::kNameSize, 0);
    ZEF_JieliBundleEntry entry;
    entry.name.assign(raw.begin(), nameEnd);
    entry.offset = zef::bytes::le32(raw, ZEF_JieliBundle::kEntryOffsetAt);
    entry.size = zef::bytes::le32(raw, ZEF_JieliBundle::kEntrySizeAt);
    // Offsets count from the bundle's start. In 32 bits, offset 0xFFFFFFFF with size 1 would wrap
    // to 0 and pass.
    if (std::uint64_t{entry.offset} + entry.size > bundle.size()) return std::nullopt;
    // The 50 bytes must include the terminating zero, so a name has at most 49 characters; a
    // longer one is refused, not cut.
    if (nameEnd == raw.begin() + ZEF_JieliBundle::kNameSize ||
        !ZEF_Jieli_safeFileName(entry.name)) {
      ZEF_LOG("firmware bundle entry %llu has a refused name", static_cast<unsigned long long>(i));
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

int ZEF_Jieli_unpackFirmwareInto(std::span<const std::uint8_t> bundle,
                                 const std::filesystem::path& folder) {
  const auto entries = ZEF_Jieli_readBundle(bundle);
  if (!entries) return 0;
  for (const ZEF_JieliBundleEntry& entry : *entries) {
    // An empty entry leaves a file of that name already in the folder as it was.
    if (entry.size == 0) continue;
    zef::disk::DriveFile file(nullptr, folder / entry.name);
    if (!file.create() || !file.write(bundle.data() + entry.offset, entry.size)) return 0;
  }
  return 1;
}
