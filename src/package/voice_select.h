// Choosing the voice data for a device: from the chosen sound of the sound
// list, from a voice bank narrowed by the profile's voice filters, or from a
// voice section as stored. A voice bank is a directory of numbered voice
// items; the profile's bitmaps say which item ids the model keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "package/update_plan.h"
#include "zef_common/clock.h"

struct Package;
struct ProgramEntry;
struct SoundItem;

// 1 when the profile keeps the voice item with this id.
[[nodiscard]] int ZEF_Voice_keepItem(std::uint32_t id, const ProgramEntry& profile);

// The profile keeps every voice item (its point type bitmap and every voice
// bitmap are all 0xFF): banks are then taken as they are.
[[nodiscard]] bool ZEF_Voice_filtersKeepAll(const ProgramEntry& profile);

// The bank without the items the profile excludes, with its directory laid
// out anew; a stamp of 0 becomes the clock's current local time. No value when the
// bytes are not a bank (too short, a directory or an item outside them, or
// items that together claim more bytes than the bank holds) or memory runs
// out.
std::optional<std::vector<std::uint8_t>> ZEF_VoiceBank_filter(
    std::span<const std::uint8_t> bank, const ProgramEntry& profile,
    ZEF_Clock& clock = ZEF_Clock_steady());

// The sound list item of a kind: the only one of its kind whatever the name,
// else the first whose display name equals `name` ignoring letter case (any
// of the kind when the name is empty). Null when none.
const SoundItem* ZEF_Voice_findSound(const Package& package, std::uint8_t kind,
                                     std::string_view name);

// Fills plan.voice for the profile from the plan's device information copy
// (alternative layouts, sound kind 3, voice bank, voice C) and the chosen
// sound name. Empty when nothing could be found or built.
void ZEF_Voice_select(ZEF_UpdatePlan& plan, const Package& package, const ProgramEntry& profile);
