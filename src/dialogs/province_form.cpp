/*
 * Keeps one tick per region of a map and checks each click against the room for data. The
 * constructor takes the starting ticks from the choice, click tries a change on a copy and
 * measures it with totalOf, and confirm hands the ticks back. The box table and the two text
 * functions stand apart from that state. Region numbers index the positions, the ticks and the
 * sizes alike, so their order must stay the same in all of them.
 */
#include "dialogs/province_form.h"

#include <algorithm>
#include <cstdio>

#include "package/region_table.h"

namespace {

// Each region's box over the map, by region number.
constexpr std::array<std::array<int, 2>, kZEF_RegionCount> kPositions = {{
    {706, 281}, {825, 461}, {720, 300}, {557, 502}, {854, 112}, {846, 190}, {804, 233},
    {557, 274}, {686, 316}, {625, 341}, {558, 424}, {717, 361}, {153, 230}, {153, 457},
    {316, 369}, {490, 382}, {518, 346}, {640, 402}, {770, 424}, {625, 481}, {780, 516},
    {721, 469}, {752, 585}, {696, 558}, {612, 533}, {525, 577}, {437, 498}, {662, 645},
    {406, 626}, {552, 634}, {596, 738}, {676, 684}, {705, 664}, {824, 618},
}};

// Tested before a region number is cast to an unsigned index, where a negative number would turn
// huge.
bool valid(int region) { return region >= 0 && region < static_cast<int>(kZEF_RegionCount); }

}  // namespace

const std::array<ZEF_ProvinceBox, kZEF_RegionCount>& ZEF_ProvinceDialog_boxes() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::array<ZEF_ProvinceBox, kZEF_RegionCount> boxes = [] {
    std::array<ZEF_ProvinceBox, kZEF_RegionCount> b{};
    for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
      b[r] = {static_cast<int>(r), kZEF_ProvinceBoxIdBase + static_cast<int>(r), kPositions[r][0],
              kPositions[r][1]};
    }
    return b;
  }();
  return boxes;
}

std::string ZEF_ProvinceDialog_label(int region, std::uint32_t size) {
  // A number outside the table gives an empty label. A size of 125952 gives 123K, as the shift
  // drops any part of a K.
  if (!valid(region)) return {};
  return std::string(ZEF_Region_pinyin(static_cast<std::size_t>(region))) + " " +
         std::to_string(size >> 10) + "K";
}

std::string ZEF_ProvinceDialog_infoText(std::uint64_t limit, std::uint64_t total) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Provincial data packet, can store up to (%lluK) data, more than cannot be "
                "upgraded, please tick on the map.Have checked dK (%lluK).",
                static_cast<unsigned long long>(limit >> 10),
                static_cast<unsigned long long>(total >> 10));
  return text;
}

ZEF_ProvinceForm::ZEF_ProvinceForm(const ZEF_ProvinceChoice& choice) : choice_(choice) {
  // States are reduced to 0 or 1 here, and confirm later writes these values back, not the
  // original ones.
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) ticks_[r] = choice.states[r] != 0 ? 1 : 0;
}

bool ZEF_ProvinceForm::ticked(int region) const {
  return valid(region) && ticks_[static_cast<std::size_t>(region)] != 0;
}

std::uint64_t ZEF_ProvinceForm::totalOf(
    const std::array<std::int32_t, kZEF_RegionCount>& ticks) const {
  // The written counts are used only when they have one entry per region; otherwise the sizes are
  // added up in 64 bits, where 34 sizes cannot overflow.
  if (choice_.written.entries.size() == kZEF_RegionCount) {
    return ZEF_GpsChoice_bytes(choice_.written, ticks);
  }
  std::uint64_t sum = 0;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    if (ticks[r] != 0) sum += choice_.sizes[r];
  }
  return sum;
}

std::uint64_t ZEF_ProvinceForm::total() const { return totalOf(ticks_); }

std::string ZEF_ProvinceForm::infoText() const {
  return ZEF_ProvinceDialog_infoText(choice_.limit, total());
}

bool ZEF_ProvinceForm::click(int region, bool nowTicked) {
  if (!valid(region)) return true;
  auto ticks = ticks_;
  ticks[static_cast<std::size_t>(region)] = nowTicked ? 1 : 0;
  // The written total can grow when a box is unticked (the index of what is
  // left may need more buckets), so any click that ends past the room is
  // undone, not only a tick.
  if (totalOf(ticks) > choice_.limit && (nowTicked || totalOf(ticks) > total())) return false;
  // An untick that still ends past the room is kept if the total did not grow, so a choice that
  // starts too large can be reduced: with room for 100K, going from 130K to 120K is accepted.
  ticks_ = ticks;
  return true;
}

void ZEF_ProvinceForm::clear() { ticks_.fill(0); }

bool ZEF_ProvinceForm::confirm(ZEF_ProvinceChoice& out) const {
  // After clear this holds until a box is ticked again, and out stays as it was.
  if (std::none_of(ticks_.begin(), ticks_.end(), [](std::int32_t t) { return t != 0; })) {
    return false;
  }
  out.states = ticks_;
  return true;
}
