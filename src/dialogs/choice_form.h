// The data and sound dialog without a window: which lists it has and where,
// its width and how it keeps its horizontal centre, the sound names it
// offers (one per name, ignoring case, the first one winning), the rules
// that keep exactly one sound ticked and the countries within the room, the
// information line, and what OK hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_layer.h"

inline constexpr char kZEF_ChoiceTitle[] = "Data/Sound selection";
inline constexpr char kZEF_ChoiceCountryHeading[] = "Date selection";
inline constexpr char kZEF_ChoiceSoundHeading[] = "Sound selection";
inline constexpr char kZEF_ChoiceOkText[] = "OK";
// The messages, each with the dialog's title as caption.
inline constexpr char kZEF_ChoiceNoCountry[] = "One data item selection at least!";
inline constexpr char kZEF_ChoiceNoSound[] = "Please select sound!";
inline constexpr char kZEF_ChoiceTooMuch[] = "error";  // error icon

inline constexpr int kZEF_ChoiceStartWidth = 300;
inline constexpr int kZEF_ChoiceHeight = 450;
inline constexpr int kZEF_ChoiceCountryHeadingId = 1000;
inline constexpr int kZEF_ChoiceCountryListId = 10;
inline constexpr int kZEF_ChoiceSoundHeadingId = 1001;
inline constexpr int kZEF_ChoiceSoundListId = 11;
inline constexpr int kZEF_ChoiceOkId = 12;
inline constexpr int kZEF_ChoiceInfoId = 13;
inline constexpr int kZEF_ChoiceHeadingY = 10;
inline constexpr int kZEF_ChoiceListY = 30;
inline constexpr int kZEF_ChoiceListWidth = 280;
inline constexpr int kZEF_ChoiceListHeight = 340;
inline constexpr int kZEF_ChoiceHeadingHeight = 20;
inline constexpr int kZEF_ChoiceOkY = 380;
inline constexpr int kZEF_ChoiceOkWidth = 200;
inline constexpr int kZEF_ChoiceOkHeight = 30;
// The room line under OK, over the width of the dialog.
inline constexpr int kZEF_ChoiceInfoY = 414;
inline constexpr int kZEF_ChoiceInfoHeight = 32;
// A sound name as the plan keeps it: 99 bytes and the terminating zero.
inline constexpr std::size_t kZEF_ChoiceSoundMax = 99;

struct ZEF_ChoiceLayout {
  bool countries = false;
  bool sounds = false;
  int countryX = 10;
  int soundX = 10;
  int width = 10;  // the dialog's final width W
  int okX = 0;
};

// W starts at 10, is 300 after the country list and grows by 290 after the
// sound list; the sound list stands at 300 beside the countries, else at 10;
// OK at ((W - 200) / 2, 380).
ZEF_ChoiceLayout ZEF_ChoiceDialog_layout(bool countries, bool sounds);
// The new left edge of a window from left to right that becomes width wide
// and keeps its horizontal centre: left - (left + width - right) / 2, the
// division truncating toward zero.
int ZEF_ChoiceDialog_moveX(int left, int right, int width);

// Two names the same but for letter case (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters; other characters compare exactly).
bool ZEF_ChoiceDialog_sameName(std::string_view a, std::string_view b);
// The positions of the sounds to offer: each name once, ignoring case, the
// first of a name winning, in input order.
std::vector<std::size_t> ZEF_ChoiceDialog_distinctSounds(const std::vector<std::string>& sounds);
// A name cut to 99 bytes without splitting a UTF-8 character.
std::string ZEF_ChoiceDialog_cutSound(std::string_view name);
// The room line: "Room for data %lluK, ticked %lluK." (sizes shifted right by 10 bits).
std::string ZEF_ChoiceDialog_infoText(std::uint64_t limit, std::uint64_t total);

class ZEF_ChoiceForm {
 public:
  enum class Ok { done, noCountry, noSound };

  // No tick on a country; the first sound offered ticked.
  explicit ZEF_ChoiceForm(const ZEF_DataChoice& choice);

  const ZEF_ChoiceLayout& layout() const { return layout_; }
  // The country list's texts ("name 123K" when sizes are known), in list order.
  const std::vector<std::string>& countryTexts() const { return countryTexts_; }
  // The sound list's texts, one per distinct name.
  std::vector<std::string> soundTexts() const;
  // The room line is shown: there are countries and their sizes.
  bool hasRoom() const;
  std::string infoText() const;
  std::uint64_t total() const;

  const std::vector<bool>& countryTicks() const { return countryTicks_; }
  const std::vector<bool>& soundTicks() const { return soundTicks_; }

  // The user's click left country i ticked or not. False when that takes
  // the total past the room: undone, and the dialog shows kZEF_ChoiceTooMuch.
  bool countryClick(std::size_t i, bool nowTicked);
  // The user's click left sound i ticked or not; the ticks become: that
  // sound alone when it was ticked, and it again when no sound is left
  // ticked (exactly one is ticked at all times).
  void soundClick(std::size_t i, bool nowTicked);

  // OK: done with out's chosenCountries (ticked, in list order, each name
  // once) and chosenSound (the ticked sound, cut to 99 bytes) set; otherwise
  // the message to show, and out is left alone.
  Ok confirm(ZEF_DataChoice& out) const;

 private:
  ZEF_DataChoice choice_;
  ZEF_ChoiceLayout layout_;
  std::vector<std::size_t> distinct_;
  std::vector<std::string> countryTexts_;
  std::vector<bool> countryTicks_;
  std::vector<bool> soundTicks_;

  std::uint64_t totalOf(const std::vector<bool>& ticks) const;
};
