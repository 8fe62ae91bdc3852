/*
 * Assembles a package in memory and writes it to disk. The content is checked first, and the
 * assembly relies on that check for valid section numbers, existing table entries and offsets that
 * fit 32 bits. Sections are then appended in the map's key order while their locators are filled
 * in, and the trailer goes last because it needs those locators. Writing to disk goes through a
 * temporary file that takes the target's name only once its size has been confirmed.
 */
#include "package/builder/kpx_writer.h"

#include <algorithm>
#include <system_error>

#include "package/builder/tea_encipher.h"
#include "package/builder/trailer_writer.h"
#include "package/cipher.h"
#include "package/section_table.h"
#include "zef_common/stream.h"

namespace {

using zef::package::Section;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string sectionLabel(int n) {
  const auto* info = ZEF_Section_byIndex(n);
  return info ? std::string(info->name) : "section " + std::to_string(n);
}

// The per-version ceiling on a section; 0 for none.
std::uint32_t sizeLimit(int trailerVersion, Section s) {
  // Versions 1 and 2 share the limits in the switch below; in version 3 only the boot section has
  // a ceiling here.
  if (trailerVersion == 3) return s == Section::boot ? zef::package::kBootSizeLimit : 0;
  switch (s) {
    case Section::boot:
      return kLegacyBootLimit;
    case Section::radarMute:
      return kLegacyRadarMuteLimit;
    case Section::voice:
      return kLegacyVoiceLimit;
    case Section::gpsData:
      return kLegacyGpsDataLimit;
    default:
      return 0;
  }
}

// Must succeed before any section is appended: ZEF_Builder_buildKpx indexes the locators by
// section number and dereferences the section table entry without testing either again.
bool check(const KpxContent& c, std::string* error) {
  const TrailerLayout* layout = ZEF_Trailer_layout(c.trailerVersion);
  if (!layout)
    return fail(error, "trailer version " + std::to_string(c.trailerVersion) + " is not 1, 2 or 3");
  if (c.enciphered && c.trailerVersion != 3)
    return fail(error, "only a version 3 trailer can mark sections as enciphered");
  // Starts at the trailer's size, so the ceiling covers the whole file and not just its sections.
  std::uint64_t total = layout->size;
  for (const auto& [section, bytes] : c.sections) {
    const int n = ZEF_Section_number(section);
    if (n < 1 || n > layout->locatorCount)
      return fail(error, "section index " + std::to_string(n) + " has no locator in a version " +
                             std::to_string(c.trailerVersion) + " trailer");
    const std::uint32_t limit = sizeLimit(c.trailerVersion, section);
    if (limit && bytes.size() > limit)
      return fail(error, sectionLabel(n) + ": " + std::to_string(bytes.size()) +
                             " bytes, more than its limit of " + std::to_string(limit));
    if (c.enciphered && ZEF_Section_byIndex(n)->tea && bytes.size() % kTeaBlockSize != 0)
      return fail(error, sectionLabel(n) + ": " + std::to_string(bytes.size()) +
                             " bytes is not whole 8-byte blocks, so it cannot be enciphered");
    total += bytes.size();
    // Holding the total to the signed 32-bit maximum also makes the later casts of offsets, sizes
    // and the file's length lossless.
    if (total > kMaxPackageSize)
      return fail(error, "the package would exceed " + std::to_string(kMaxPackageSize) + " bytes");
  }
  return true;
}

}  // namespace

std::array<std::uint8_t, kClientBlockSize> ZEF_Builder_clientBlock(std::string_view text) {
  std::array<std::uint8_t, kClientBlockSize> block{};
  // Text shorter than the block leaves zeros behind it; text that fills the block has no
  // terminating zero.
  std::copy_n(text.begin(), std::min(text.size(), block.size()), block.begin());
  return block;
}

std::vector<std::uint8_t> ZEF_Builder_buildKpx(const KpxContent& content, std::string* error) {
  if (!check(content, error)) return {};
  TrailerContent trailer;
  trailer.version = content.trailerVersion;
  trailer.formatVersion = content.formatVersion;
  trailer.enciphered = content.enciphered;
  trailer.client = content.client;

  std::vector<std::uint8_t> file;
  for (const auto& [section, bytes] : content.sections) {
    if (bytes.empty()) continue;  // size 0: the package has no such section
    const int n = ZEF_Section_number(section);
    // Section numbers start at 1 and array slots at 0, so section 1 uses slot 0.
    auto& loc = trailer.locators[static_cast<std::size_t>(n - 1)];
    // The offset is the number of bytes appended so far: sections of 10 and 6 bytes get offsets 0
    // and 10, and the trailer starts at 16.
    loc.offset = static_cast<std::uint32_t>(file.size());
    loc.size = static_cast<std::uint32_t>(bytes.size());
    file.insert(file.end(), bytes.begin(), bytes.end());
    // Enciphers the copy inside the file, since the content is const. The pointer is taken after
    // the insert, which may have moved the storage.
    if (content.enciphered && ZEF_Section_byIndex(n)->tea)
      ZEF_Builder_teaEncipher(file.data() + loc.offset, loc.size);
  }
  const std::vector<std::uint8_t> stored = ZEF_Builder_writeTrailer(trailer);
  if (stored.empty()) {
    fail(error, "the trailer could not be written");
    return {};
  }
  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

bool ZEF_Builder_writeKpxFile(const KpxContent& content, const std::filesystem::path& path,
                              std::string* error) {
  const std::vector<std::uint8_t> bytes = ZEF_Builder_buildKpx(content, error);
  // Empty can only mean failure, because a successful build holds at least the trailer.
  if (bytes.empty()) return false;
  std::filesystem::path part = path;
  // The temporary file sits beside the target, so the final rename stays within one folder.
  part += ".part";
  ZEF_StreamPtr out(ZEF_Stream_openFile(part, ZEF_STREAM_WRITE));
  if (!out) return fail(error, "cannot create " + part.string());
  const auto n = static_cast<std::int32_t>(bytes.size());
  bool written = ZEF_Stream_write(out.get(), bytes.data(), n) == n;
  out.reset();  // flushes and closes
  // Release cannot report a failed flush; the size on disk can.
  std::error_code ec;
  written = written && std::filesystem::file_size(part, ec) == bytes.size() && !ec;
  if (!written) {
    // This reuses `ec`, which is harmless because the outcome is already held in `written`.
    std::filesystem::remove(part, ec);
    return fail(error, "cannot write " + part.string());
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return fail(error, "cannot replace " + path.string());
  }
  return true;
}
