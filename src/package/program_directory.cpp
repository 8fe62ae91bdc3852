#include "package/program_directory.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

using zef::bytes::le32;

// The first 60 bytes, zero-filled where the section is shorter: the old form
// reads its entry-size word from there too (entry 0's trailing zero word).
std::array<std::uint8_t, ProgramDirectory::kHeaderSize> headerBytes(
    std::span<const std::uint8_t> section) {
  std::array<std::uint8_t, ProgramDirectory::kHeaderSize> h{};
  std::memcpy(h.data(), section.data(), std::min(section.size(), h.size()));
  return h;
}

bool isNewHeader(std::span<const std::uint8_t, ProgramDirectory::kHeaderSize> h) {
  return le32(h, ProgramDirectory::kMagicAt) == ProgramDirectory::kMagic &&
         ZEF_Mem_byteSum(h.data(), ProgramDirectory::kChecksumAt) ==
             le32(h, ProgramDirectory::kChecksumAt);
}

}  // namespace

bool ZEF_ProgramDirectory_parse(std::span<const std::uint8_t> section, ProgramDirectory* out) {
  if (!out) return false;
  *out = ProgramDirectory{};
  if (section.empty()) return false;

  const auto header = headerBytes(section);
  std::uint64_t count = 0;
  std::uint64_t position = 0;
  std::uint64_t base = 0;
  if (isNewHeader(header)) {
    out->newFormat = true;
    count = le32(header, ProgramDirectory::kCountAt);
    position = ProgramDirectory::kHeaderSize;
    base = ProgramDirectory::kNewEntrySize;
  } else {
    count = le32(section, ProgramDirectory::kOldCountAt);
    position = ProgramDirectory::kOldHeaderSize;
    base = ProgramDirectory::kOldEntrySize;
  }

  // Each announced entry takes at least its base size, so a count beyond what
  // the section could hold fails before any arithmetic can wrap.
  if (count > section.size() / base) {
    out->newFormat = false;
    return false;
  }
  const std::uint64_t entrySize = le32(header, ProgramDirectory::kEntrySizeAt);
  std::uint64_t stride = base;
  std::uint64_t readSize = base;
  if (entrySize != 0) {
    position += count * base;
    stride = entrySize;
    readSize = std::min<std::uint64_t>(entrySize, ProgramEntry::kSize);
  }
  // Every entry must be inside the section: a count from the file never
  // sizes the list beyond what the section holds.
  if (count > 0 && position + (count - 1) * stride + readSize > section.size()) {
    out->newFormat = false;
    return false;
  }

  out->raw.assign(section.begin(), section.end());
  out->entries.resize(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    ProgramEntry& e = out->entries[static_cast<std::size_t>(i)];
    const std::uint8_t* stored = section.data() + position + i * stride;
    std::memcpy(e.bytes.data(), stored, static_cast<std::size_t>(readSize));
    // Both are in-memory fields; a stored value there means nothing.
    e.setWord(ProgramEntry::kImageBufferAt, 0);
    e.setWord(ProgramEntry::kImageReadAt, 0);
  }

  for (ProgramEntry& e : out->entries) {
    const std::uint64_t offset = e.imageOffset();
    const std::uint64_t size = e.imageSize();
    if (size == 0 || offset + size > section.size()) continue;
    const auto* begin = section.data() + offset;
    e.image.assign(begin, begin + size);
    e.setWord(ProgramEntry::kImageReadAt, 1);
  }
  return true;
}
