/*
 * Picks the voice bytes an update writes and leaves them in the plan, either borrowed from the
 * package or rebuilt. The selection tests the chosen sound name and the device flags in a fixed
 * order, and its helpers fetch a sound item, a bank or a stored section. Banks are filtered by the
 * profile's bitmaps unless these keep everything. The helpers clear the voice before filling it,
 * so an empty voice is the sign of failure that the fallbacks test. Borrowed bytes need the
 * package to outlive their use.
 */
#include "package/voice_select.h"

#include <algorithm>
#include <new>

#include "package/package.h"
#include "package/program_entry.h"
#include "package/voice_bank.h"
#include "zef_common/bytes.h"

namespace {

using Entry = ProgramEntry;

// Bits count from the lowest of each byte: n = 10 reads bit 2 of the byte at + 1. The caller keeps
// n inside the bitmap, as there is no range check.
bool bit(const Entry& e, std::size_t at, std::uint32_t n) {
  return ((e.bytes[at + n / 8] >> (n % 8)) & 1) != 0;
}

// Folds A to Z only. Other bytes, such as those of accented letters in UTF-8, must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The item's data as the voice, filtered when the profile excludes items.
void takeBank(ZEF_PlanData& voice, std::span<const std::uint8_t> bank, bool storedScrambled,
              const Entry& profile) {
  voice.clear();
  if (bank.empty()) return;
  if (ZEF_Voice_filtersKeepAll(profile)) {
    voice.borrow(bank, storedScrambled);
    return;
  }
  // When the filter gives no value, the voice stays empty from the clear above.
  if (auto filtered = ZEF_VoiceBank_filter(bank, profile)) voice.adopt(std::move(*filtered));
}

void soundListVoice(ZEF_PlanData& voice, const Package& package, std::uint8_t kind,
                    std::string_view name, const Entry& profile) {
  voice.clear();
  const SoundItem* item = ZEF_Voice_findSound(package, kind, name);
  if (item != nullptr) takeBank(voice, item->data, false, profile);
}

void asStored(ZEF_PlanData& voice, const PackageBlob& blob) {
  voice.clear();
  if (!blob.empty()) voice.borrow(blob.data, blob.storedScrambled);
}

}  // namespace

// Each known id range has its own bitmap, indexed from the start of the range, except that 1 to
// 127 use the id itself. Ids outside the ranges, such as 0 or 500, are kept.
int ZEF_Voice_keepItem(std::uint32_t x, const ProgramEntry& e) {
  if (x >= 1 && x <= 127) return bit(e, Entry::kTypeFilterAt, x);
  if (x >= 800 && x <= 999) return bit(e, Entry::kVoiceFilter800At, x - 800);
  if (x >= 10000 && x <= 19999) {
    const std::uint32_t n = x - 10000;
    // Id 11234 gives n = 1234 and g = 34 + 8 * 12 = 130. From g = 400 on, as for id 15000, the
    // item is kept without reading the bitmap.
    const std::uint32_t g = n % 100 + 8 * (n / 100);
    return g >= 400 || bit(e, Entry::kVoiceFilter10000At, g);
  }
  if (x >= 20000 && x <= 20079) return bit(e, Entry::kVoiceFilter20000At, x - 20000);
  if (x >= 30000 && x <= 30799) return bit(e, Entry::kVoiceFilter30000At, x - 30000);
  if (x >= 40000 && x <= 40799) return bit(e, Entry::kVoiceFilter40000At, x - 40000);
  if (x >= 50000 && x <= 50799) return bit(e, Entry::kVoiceFilter50000At, x - 50000);
  return 1;
}

// Stricter than asking whether each id is kept, since it also looks at bits no id reads, such as
// bit 0 of the type filter. A profile with just that bit clear goes through the filter, which then
// keeps every item.
bool ZEF_Voice_filtersKeepAll(const ProgramEntry& e) {
  auto ones = [&e](std::size_t at, std::size_t size) {
    auto f = e.field(at, size);
    return std::all_of(f.begin(), f.end(), [](std::uint8_t b) { return b == 0xFF; });
  };
  return ones(Entry::kTypeFilterAt, Entry::kTypeFilterSize) &&
         ones(Entry::kVoiceFilter10000At, Entry::kVoiceFilter10000Size) &&
         ones(Entry::kVoiceFilter20000At, Entry::kVoiceFilter20000Size) &&
         ones(Entry::kVoiceFilter30000At, Entry::kVoiceFilter30000Size) &&
         ones(Entry::kVoiceFilter40000At, Entry::kVoiceFilter40000Size) &&
         ones(Entry::kVoiceFilter800At, Entry::kVoiceFilter800Size) &&
         ones(Entry::kVoiceFilter50000At, Entry::kVoiceFilter50000Size);
}

// Makes the same checks as ZEF_VoiceBank_parse but holds spans into the bank instead of copies, so
// item data is copied once, straight into the result. The bank must stay alive until the return.
std::optional<std::vector<std::uint8_t>> ZEF_VoiceBank_filter(std::span<const std::uint8_t> bank,
                                                              const ProgramEntry& profile,
                                                              ZEF_Clock& clock) {
  using zef::bytes::le16;
  using zef::bytes::le32;
  if (bank.size() < VoiceBank::kDirectoryAt) return std::nullopt;
  const std::uint64_t count = le32(bank, VoiceBank::kCountAt);
  if (VoiceBank::kDirectoryAt + count * VoiceBank::kDirectoryEntrySize > bank.size()) {
    return std::nullopt;
  }
  struct Item {
    std::uint16_t id;
    std::span<const std::uint8_t> data;
  };
  std::vector<Item> kept;
  std::uint64_t claimed = 0;
  std::uint64_t keptBytes = 0;
  try {
    kept.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto e = bank.subspan(VoiceBank::kDirectoryAt + i * VoiceBank::kDirectoryEntrySize,
                                  VoiceBank::kDirectoryEntrySize);
      const std::uint64_t size = le32(e, VoiceBank::kEntrySizeAt);
      const std::uint64_t offset = le32(e, VoiceBank::kEntryOffsetAt);
      if (offset + size > bank.size()) return std::nullopt;
      // Items of a real bank do not overlap; a directory whose items claim
      // more than the bank holds would make the output many times its input.
      claimed += size;
      // Excluded items count here too and have passed the bounds check, so one bad entry refuses
      // the whole bank even if the profile would drop it.
      if (claimed > bank.size()) return std::nullopt;
      const std::uint16_t id = le16(e, VoiceBank::kEntryIdAt);
      if (!ZEF_Voice_keepItem(id, profile)) continue;
      kept.push_back(
          {id, bank.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size))});
      keptBytes += size;
    }
    // Three items of 10 bytes with one excluded give 16 + 2 * 10 = 36 here and 36 + 20 = 56 bytes
    // in all. The data starts lower than in the source, so offsets cannot be carried over.
    const std::size_t dataAt =
        VoiceBank::kDirectoryAt + kept.size() * VoiceBank::kDirectoryEntrySize;
    std::vector<std::uint8_t> out(dataAt + static_cast<std::size_t>(keptBytes));
    std::uint32_t stamp = le32(bank, VoiceBank::kStampAt);
    if (stamp == 0) stamp = clock.localSeconds();
    zef::bytes::storeLe32(out.data() + VoiceBank::kStampAt, stamp);
    zef::bytes::storeLe32(out.data() + VoiceBank::kFormatCodeAt,
                          le32(bank, VoiceBank::kFormatCodeAt));
    zef::bytes::storeLe32(out.data() + VoiceBank::kWordAt, le32(bank, VoiceBank::kWordAt));
    zef::bytes::storeLe32(out.data() + VoiceBank::kCountAt,
                          static_cast<std::uint32_t>(kept.size()));
    std::size_t at = dataAt;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      std::uint8_t* d = out.data() + VoiceBank::kDirectoryAt + i * VoiceBank::kDirectoryEntrySize;
      zef::bytes::storeLe16(d + VoiceBank::kEntryIdAt, kept[i].id);
      zef::bytes::storeLe32(d + VoiceBank::kEntrySizeAt,
                            static_cast<std::uint32_t>(kept[i].data.size()));
      zef::bytes::storeLe32(d + VoiceBank::kEntryOffsetAt, static_cast<std::uint32_t>(at));
      std::copy(kept[i].data.begin(), kept[i].data.end(),
                out.begin() + static_cast<std::ptrdiff_t>(at));
      at += kept[i].data.size();
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

const SoundItem* ZEF_Voice_findSound(const Package& package, std::uint8_t kind,
                                     std::string_view name) {
  const auto& items = package.soundList.items;
  const auto ofKind = [kind](const SoundItem& item) { return item.kind == kind; };
  // A lone item of its kind is taken before the name is looked at, so a name that differs from it
  // still finds it.
  if (std::count_if(items.begin(), items.end(), ofKind) == 1) {
    return &*std::find_if(items.begin(), items.end(), ofKind);
  }
  for (const SoundItem& item : items) {
    if (item.kind != kind) continue;
    // With several items of the kind, a name that matches none of them gives null, not the first
    // item.
    if (name.empty() || equalsIgnoringCase(item.displayNameText(), name)) return &item;
  }
  return nullptr;
}

// The first test that holds decides the source. Only the bank and the plain voice section fall
// back to the sound list; the other sources leave the voice empty when they have nothing.
void ZEF_Voice_select(ZEF_UpdatePlan& plan, const Package& package, const ProgramEntry& profile) {
  const ZEF_DeviceInfo& info = plan.deviceInfo;
  const bool alternative = info.byte(ZEF_DeviceInfo::kAltVoiceAt) != 0;
  const bool soundKind3 = info.byte(ZEF_DeviceInfo::kSoundKind3At) != 0;
  ZEF_PlanData& voice = plan.voice;

  if (!plan.soundName.empty()) {
    // Sound kind 3 outranks the alternative layout: with both flags set, the kind is 3, not 0.
    const std::uint8_t kind = soundKind3 ? 3 : alternative ? 0 : 1;
    soundListVoice(voice, package, kind, plan.soundName, profile);
  } else if (soundKind3) {
    soundListVoice(voice, package, 3, {}, profile);
  } else if (info.byte(ZEF_DeviceInfo::kVoiceBankAt) != 0) {
    const PackageBlob& bank = alternative ? package.voiceBankAlt : package.voiceBank;
    takeBank(voice, bank.data, bank.storedScrambled, profile);
    // Reached both when the bank is absent and when the filter refused it. Kind 1 is used here
    // even if the alternative bank was the one tried.
    if (voice.empty()) soundListVoice(voice, package, 1, {}, profile);
  } else if (info.byte(ZEF_DeviceInfo::kVoiceCAt) != 0) {
    asStored(voice, alternative ? package.voiceCAlt : package.voiceC);
  } else {
    asStored(voice, alternative ? package.voiceAlt : package.voice);
    if (voice.empty()) soundListVoice(voice, package, alternative ? 0 : 2, {}, profile);
  }
}
