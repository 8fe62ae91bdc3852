// The Province dialog without a window: the 34 region boxes on the map
// (place and "pinyin %dK" label), the red information line, and the rules of
// a tick, of Clear and of OK. A tick that takes the ticked total past the
// room is undone; the total is what the ticked regions' data takes as it is
// written (region_estimate.h) when the choice carries those counts, else the
// plain sum of the sizes, always in 64 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/window_layer.h"

inline constexpr int kZEF_ProvinceWidth = 956;
inline constexpr int kZEF_ProvinceHeight = 790;
inline constexpr int kZEF_ProvinceBoxIdBase = 1000;
inline constexpr int kZEF_ProvinceBoxWidth = 100;
inline constexpr int kZEF_ProvinceBoxHeight = 20;
inline constexpr char kZEF_ProvinceTitle[] = "Provinces to choose";

// The information line (id 13) and the two buttons.
struct ZEF_ProvinceControl {
  int id, x, y, width, height;
  const char* text;
};
inline constexpr ZEF_ProvinceControl kZEF_ProvinceInfo = {13, 12, 10, 800, 20, ""};
inline constexpr ZEF_ProvinceControl kZEF_ProvinceClear = {10, 50, 720, 100, 30, "Clear"};
inline constexpr ZEF_ProvinceControl kZEF_ProvinceOk = {11, 716, 720, 200, 30, "OK"};

// The information line's text is longer than the 800 pixels it is given:
// shown, it takes the window's width less its margins and two lines, above
// the highest box (y 112).
inline constexpr ZEF_ProvinceControl kZEF_ProvinceInfoShown = {
    kZEF_ProvinceInfo.id,
    kZEF_ProvinceInfo.x,
    kZEF_ProvinceInfo.y,
    kZEF_ProvinceWidth - 2 * kZEF_ProvinceInfo.x,
    2 * kZEF_ProvinceInfo.height + 4,
    ""};
// The region labels are set smaller than the other texts so that a name and
// its size fit the boxes' places on the map; a label longer than its box
// takes the room it needs up to the window's edge, and a smaller font still
// (down to the smallest size) where even that is not enough.
inline constexpr int kZEF_ProvinceLabelPixels = 12;
inline constexpr int kZEF_ProvinceLabelSmallestPixels = 9;

// The dialog's two messages, both with the dialog's title as caption.
inline constexpr char kZEF_ProvinceTooMuch[] = "error";  // error icon
inline constexpr char kZEF_ProvinceNoneChosen[] = "Select at least one data!";

struct ZEF_ProvinceBox {
  int region = 0;
  int id = 0;
  int x = 0;
  int y = 0;
};

// Region r's box, in client coordinates.
const std::array<ZEF_ProvinceBox, kZEF_RegionCount>& ZEF_ProvinceDialog_boxes();
// "beijing 123K": the pinyin name and the size shifted right by 10 bits.
std::string ZEF_ProvinceDialog_label(int region, std::uint32_t size);
// The red line for the room and the ticked total.
std::string ZEF_ProvinceDialog_infoText(std::uint64_t limit, std::uint64_t total);

class ZEF_ProvinceForm {
 public:
  // The boxes whose state is not 0 start ticked.
  explicit ZEF_ProvinceForm(const ZEF_ProvinceChoice& choice);

  bool ticked(int region) const;
  std::uint64_t total() const;
  std::uint64_t limit() const { return choice_.limit; }
  std::string infoText() const;

  // The user's click left box `region` ticked or not. False when the click
  // takes the total past the room: it is undone (the box shows its old
  // state) and the dialog shows kZEF_ProvinceTooMuch.
  bool click(int region, bool nowTicked);
  // Every box unticked.
  void clear();
  // OK: true with the states written (1 for each ticked region, else 0);
  // false when nothing is ticked (kZEF_ProvinceNoneChosen; the states stay).
  bool confirm(ZEF_ProvinceChoice& out) const;

 private:
  std::uint64_t totalOf(const std::array<std::int32_t, kZEF_RegionCount>& ticks) const;

  ZEF_ProvinceChoice choice_;
  std::array<std::int32_t, kZEF_RegionCount> ticks_{};
};
