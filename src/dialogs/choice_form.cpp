/*
 * Keeps the state of a dialog with a country list and a sound list, either of which may be
 * missing, and decides what each click does to it. The constructor copies the choice, picks the
 * sounds to offer and fixes the layout and the country texts. Clicks then change only the two tick
 * vectors, and a country click is first tried on a copy that totalOf measures. Country ticks are
 * indexed like the choice's countries, while sound ticks are indexed by position in distinct_,
 * which leads back to the choice's sounds. confirm turns the ticks into names.
 */
#include "dialogs/choice_form.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStartWidth = 10;
constexpr int kCountryColumn = 300;
constexpr int kSoundColumn = 290;
constexpr int kFirstX = 10;

// One character of UTF-8 text: its code point, or a byte that is not part of
// a well-formed sequence as itself (0x110000 + byte), so that it compares
// exactly.
char32_t next(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Advances one byte only, so the bytes after a broken lead byte are decoded afresh. The offset
  // keeps the value clear of the letter ranges in fold.
  const auto raw = [&] {
    ++i;
    return static_cast<char32_t>(0x110000u + b0);
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte gives the number of continuation bytes and the top bits of the code point. The
  // bytes C3 89, for example, start with cp = 3 and end as (3 << 6) | 9 = 0xC9.
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return raw();
  }
  // i + extra is the index of the last continuation byte, so it must be below the size.
  if (i + static_cast<std::size_t>(extra) >= s.size()) return raw();
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return raw();
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Lower case of the letters whose case pairs are one fixed step apart.
char32_t fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1
  if (c >= 0x100 && c <= 0x17F) {                          // Latin Extended-A
    // These have no case partner one step away. Without the exception 0x138, for example, would
    // become 0x139, an unrelated capital.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    // Capitals have odd code points in these two runs and even ones in the rest of the block:
    // 0x141 becomes 0x142, and 0x100 becomes 0x101.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

// With both lists the width is 300 + 290 = 590 and OK stands at (590 - 200) / 2 = 195. With sounds
// alone the width is 10 + 290 = 300 and OK stands at 50.
ZEF_ChoiceLayout ZEF_ChoiceDialog_layout(bool countries, bool sounds) {
  ZEF_ChoiceLayout layout;
  layout.countries = countries;
  layout.sounds = sounds;
  int width = kStartWidth;
  if (countries) {
    layout.countryX = kFirstX;
    width = kCountryColumn;
  }
  if (sounds) {
    layout.soundX = countries ? kCountryColumn : kFirstX;
    width += kSoundColumn;
  }
  layout.width = width;
  layout.okX = (width - kZEF_ChoiceOkWidth) / 2;
  return layout;
}

// A window from 100 to 400 that becomes 590 wide moves to 100 - 290 / 2 = -45, so its centre stays
// at 250. The result is not clamped to the screen.
int ZEF_ChoiceDialog_moveX(int left, int right, int width) {
  return left - (left + width - right) / 2;
}

bool ZEF_ChoiceDialog_sameName(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  // Both indices move on by one character per pass, whatever its length in bytes. The check after
  // the loop keeps a name from matching a longer one that starts with it.
  while (i < a.size() && j < b.size()) {
    if (fold(next(a, i)) != fold(next(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::vector<std::size_t> ZEF_ChoiceDialog_distinctSounds(const std::vector<std::string>& sounds) {
  std::vector<std::size_t> kept;
  // Each sound is compared with the names already kept, so Bell, Horn, BELL gives positions 0 and
  // 1.
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
      return ZEF_ChoiceDialog_sameName(sounds[k], sounds[i]);
    });
    if (!seen) kept.push_back(i);
  }
  return kept;
}

std::string ZEF_ChoiceDialog_cutSound(std::string_view name) {
  std::size_t cut = std::min(name.size(), kZEF_ChoiceSoundMax);
  // The cut falls inside a character when the first byte dropped is a continuation byte. A
  // three-byte character at bytes 98 to 100 moves the cut from 99 to 98. A name that fits skips
  // the loop, as cut equals its size.
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(name.substr(0, cut));
}

std::string ZEF_ChoiceDialog_infoText(std::uint64_t limit, std::uint64_t total) {
  char text[128];
  std::snprintf(text, sizeof text, "Room for data %lluK, ticked %lluK.",
                static_cast<unsigned long long>(limit >> 10),
                static_cast<unsigned long long>(total >> 10));
  return text;
}

ZEF_ChoiceForm::ZEF_ChoiceForm(const ZEF_DataChoice& choice)
    : choice_(choice), distinct_(ZEF_ChoiceDialog_distinctSounds(choice.sounds)) {
  layout_ = ZEF_ChoiceDialog_layout(!choice_.countries.empty(), !distinct_.empty());
  // Sizes are indexed only when there is one for each country; otherwise the texts are the bare
  // names.
  const bool sized = hasRoom();
  for (std::size_t i = 0; i < choice_.countries.size(); ++i) {
    std::string text = choice_.countries[i];
    if (sized) text += " " + std::to_string(choice_.countrySizes[i] >> 10) + "K";
    countryTexts_.push_back(std::move(text));
  }
  countryTicks_.assign(choice_.countries.size(), false);
  soundTicks_.assign(distinct_.size(), false);
  if (!soundTicks_.empty()) soundTicks_[0] = true;
}

std::vector<std::string> ZEF_ChoiceForm::soundTexts() const {
  std::vector<std::string> texts;
  for (std::size_t k : distinct_) texts.push_back(choice_.sounds[k]);
  return texts;
}

bool ZEF_ChoiceForm::hasRoom() const {
  return !choice_.countries.empty() && choice_.countrySizes.size() == choice_.countries.size();
}

std::uint64_t ZEF_ChoiceForm::totalOf(const std::vector<bool>& ticks) const {
  if (!hasRoom()) return 0;
  // The written counts are used only when they have one entry per country. The ticks are copied
  // because vector<bool> packs its values and offers no plain array of them.
  if (choice_.written.entries.size() == choice_.countries.size()) {
    std::vector<std::int32_t> marks(ticks.begin(), ticks.end());
    return ZEF_GpsChoice_bytes(choice_.written, marks);
  }
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i]) sum += choice_.countrySizes[i];
  }
  return sum;
}

std::uint64_t ZEF_ChoiceForm::total() const { return totalOf(countryTicks_); }

std::string ZEF_ChoiceForm::infoText() const {
  return ZEF_ChoiceDialog_infoText(choice_.limit, total());
}

bool ZEF_ChoiceForm::countryClick(std::size_t i, bool nowTicked) {
  if (i >= countryTicks_.size()) return true;
  std::vector<bool> ticks = countryTicks_;
  ticks[i] = nowTicked;
  if (hasRoom()) {
    const std::uint64_t after = totalOf(ticks);
    // total() still measures the old ticks, as countryTicks_ is replaced only below. With a limit
    // of 100K, an untick that raises the total from 95K to 105K is refused.
    if (after > choice_.limit && (nowTicked || after > total())) return false;
  }
  countryTicks_ = std::move(ticks);
  return true;
}

void ZEF_ChoiceForm::soundClick(std::size_t i, bool nowTicked) {
  if (i >= soundTicks_.size()) return;
  if (nowTicked) {
    std::fill(soundTicks_.begin(), soundTicks_.end(), false);
    soundTicks_[i] = true;
    return;
  }
  soundTicks_[i] = false;
  if (std::none_of(soundTicks_.begin(), soundTicks_.end(), [](bool t) { return t; })) {
    soundTicks_[i] = true;
  }
}

ZEF_ChoiceForm::Ok ZEF_ChoiceForm::confirm(ZEF_DataChoice& out) const {
  std::vector<std::string> countries;
  if (!choice_.countries.empty()) {
    for (std::size_t i = 0; i < countryTicks_.size(); ++i) {
      if (!countryTicks_[i]) continue;
      const std::string& name = choice_.countries[i];
      // Two entries of one name write the same data; the name goes once.
      if (std::find(countries.begin(), countries.end(), name) == countries.end()) {
        countries.push_back(name);
      }
    }
    if (countries.empty()) return Ok::noCountry;
  }
  std::string sound;
  if (!distinct_.empty()) {
    const auto it = std::find(soundTicks_.begin(), soundTicks_.end(), true);
    if (it != soundTicks_.end()) {
      sound = ZEF_ChoiceDialog_cutSound(
          choice_.sounds[distinct_[static_cast<std::size_t>(it - soundTicks_.begin())]]);
    }
    // An empty name counts as no sound, even when its box is ticked.
    if (sound.empty()) return Ok::noSound;
  }
  // Written only after both checks, so a refused OK changes nothing. A list the dialog lacks gives
  // an empty value, which replaces what out held.
  out.chosenCountries = std::move(countries);
  out.chosenSound = std::move(sound);
  return Ok::done;
}
