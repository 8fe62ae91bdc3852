/*
 * Turns a sound list section into items that own copies of their data. A section without the
 * marker becomes one item; otherwise the announced headers are checked as a block, then each
 * item's data range on its own. One bad range thus costs only that item's data, not the list.
 */
#include "package/sound_list.h"

#include <algorithm>
#include <cstring>

#include "zef_common/bytes.h"

// A field with no zero byte yields its full width. The view borrows the field's bytes, so it must
// not outlive them.
std::string_view ZEF_Package_fieldText(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(field.data()),
                          static_cast<std::size_t>(end - field.begin()));
}

std::string_view SoundItem::nameText() const { return ZEF_Package_fieldText(name); }
std::string_view SoundItem::displayNameText() const { return ZEF_Package_fieldText(displayName); }

bool ZEF_SoundList_parse(std::span<const std::uint8_t> section, SoundList* out) {
  using zef::bytes::le32;
  if (!out) return false;
  out->items.clear();
  if (section.empty()) return false;

  using Header = SoundList::Header;
  using ItemHeader = SoundList::ItemHeader;
  if (le32(section, Header::kMarkerAt) != SoundList::kMarker) {
    SoundItem item;
    // Only the first four bytes are set; the zeros after them end the text for displayNameText,
    // while name stays empty.
    std::copy(SoundList::kWholeSectionName.begin(), SoundList::kWholeSectionName.end(),
              item.displayName.begin());
    item.kind = SoundList::kWholeSectionKind;
    item.dataSize = static_cast<std::uint32_t>(section.size());
    item.data.assign(section.begin(), section.end());
    out->items.push_back(std::move(item));
    return true;
  }

  const std::uint64_t count = le32(section, Header::kCountAt);
  // Checked before the resize, so a false count cannot size the list. Two items need 8 + 2 * 209 =
  // 426 bytes, and the 64-bit count keeps the product from wrapping.
  if (Header::kSize + count * ItemHeader::kSize > section.size()) return false;
  out->items.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    SoundItem& item = out->items[i];
    const auto h = section.subspan(Header::kSize + i * ItemHeader::kSize, ItemHeader::kSize);
    std::memcpy(item.name.data(), h.data() + ItemHeader::kNameAt, SoundItem::kNameSize);
    std::memcpy(item.displayName.data(), h.data() + ItemHeader::kDisplayNameAt,
                SoundItem::kNameSize);
    item.kind = h[ItemHeader::kKindAt];
    item.dataOffset = le32(h, ItemHeader::kDataOffsetAt);
    item.dataSize = le32(h, ItemHeader::kDataSizeAt);
    const std::uint64_t end = std::uint64_t{item.dataOffset} + item.dataSize;
    // The item stays in the list with its stored offset and size, so dataSize can be non-zero
    // while data is empty.
    if (item.dataSize == 0 || end > section.size()) continue;
    const auto* begin = section.data() + item.dataOffset;
    item.data.assign(begin, begin + item.dataSize);
  }
  return true;
}
