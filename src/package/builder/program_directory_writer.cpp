/*
 * Lays out a program section as header, base entries, an optional second set of entries, then the
 * images. Sizes are summed first, since image offsets depend on the length of the whole directory.
 * The records are then completed once and both entry sets are written from them, so the sets agree
 * on where the images lie.
 */
#include "package/builder/program_directory_writer.h"

#include <algorithm>
#include <limits>

#include "package/program_directory.h"
#include "package/roll.h"
#include "package/stored_header.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

using zef::bytes::storeLe32;

// The caller may pass a null error when it does not want the reason.
bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Appends the first `stored` bytes of the record, zero-padded to `stride`.
void appendEntry(std::vector<std::uint8_t>& out,
                 const std::array<std::uint8_t, ProgramEntry::kSize>& r, std::size_t stored,
                 std::size_t stride) {
  // The stride must be at least the number of bytes copied, or the unsigned subtraction below
  // wraps. A size beyond the in-memory record is filled out with zeros.
  const std::size_t n = std::min(stored, r.size());
  out.insert(out.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
  out.resize(out.size() + (stride - n), 0);
}

}  // namespace

std::vector<std::uint8_t> ZEF_Builder_programDirectory(const ProgramDirectorySpec& recipe,
                                                       std::string* error) {
  // Sums are kept in 64 bits so that large counts and entry sizes cannot wrap before the limit
  // check; the later casts to 32 bits depend on that check.
  const std::uint64_t count = recipe.entries.size();
  const std::uint64_t base =
      recipe.newFormat ? ProgramDirectory::kNewEntrySize : ProgramDirectory::kOldEntrySize;
  std::uint64_t directory =
      (recipe.newFormat ? ProgramDirectory::kHeaderSize : ProgramDirectory::kOldHeaderSize) +
      count * base + count * recipe.entrySize;
  std::uint64_t total = directory;
  for (const auto& e : recipe.entries) total += e.image.size();
  if (total > std::numeric_limits<std::int32_t>::max()) {
    fail(error, "the program directory would not fit a package");
    return {};
  }

  // Final records: image placement and the in-memory-only fields cleared.
  std::vector<std::array<std::uint8_t, ProgramEntry::kSize>> records;
  // The first image starts right after the directory. With a directory of 1000 bytes and images of
  // 50 and 30, the offsets are 1000 and 1050.
  std::uint64_t imageAt = directory;
  for (const auto& e : recipe.entries) {
    auto r = e.record;
    storeLe32(r.data() + ProgramEntry::kImageOffsetAt,
              e.imageOffset.value_or(static_cast<std::uint32_t>(imageAt)));
    storeLe32(r.data() + ProgramEntry::kImageSizeAt,
              e.imageSize.value_or(static_cast<std::uint32_t>(e.image.size())));
    storeLe32(r.data() + ProgramEntry::kImageBufferAt, 0);
    storeLe32(r.data() + ProgramEntry::kImageReadAt, 0);
    // Advances by the real image size even when the stored offset or size is overridden, so later
    // entries still point at their own images.
    imageAt += e.image.size();
    records.push_back(r);
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  if (recipe.newFormat) {
    StoredHeader<ProgramDirectory::kHeaderSize> h;
    h.word(ProgramDirectory::kMagicAt, ProgramDirectory::kMagic)
        .word(ProgramDirectory::kCountAt, static_cast<std::uint32_t>(count))
        .word(ProgramDirectory::kEntrySizeAt, recipe.entrySize);
    // The sum covers the header bytes ahead of the checksum field, so the words there must already
    // be set.
    h.word(ProgramDirectory::kChecksumAt,
           ZEF_Mem_byteSum(h.bytes().data(), ProgramDirectory::kChecksumAt));
    h.appendTo(out);
    for (const auto& r : records) appendEntry(out, r, base, base);
  } else {
    StoredHeader<ProgramDirectory::kOldHeaderSize>()
        .word(ProgramDirectory::kOldCountAt, static_cast<std::uint32_t>(count))
        .appendTo(out);
    for (const auto& r : records) appendEntry(out, r, ProgramDirectory::kOldStoredFields, base);
    // The reader takes the entry size from the first entry's last word.
    if (!records.empty())
      zef::bytes::setLe32(out, ProgramDirectory::kEntrySizeAt, recipe.entrySize);
  }
  // The second set repeats the same records at the requested size, cut or zero-padded to fit.
  if (recipe.entrySize != 0)
    for (const auto& r : records) appendEntry(out, r, recipe.entrySize, recipe.entrySize);

  for (const auto& e : recipe.entries) {
    const std::size_t at = out.size();
    out.insert(out.end(), e.image.begin(), e.image.end());
    if (e.scrambleImage) {
      // A new state for each image makes its stored bytes independent of the images before it.
      ZEF_RollState roll = ZEF_Roll_beginScramble();
      ZEF_Roll_scramble(&roll, out.data() + at, e.image.size());
    }
  }
  return out;
}
