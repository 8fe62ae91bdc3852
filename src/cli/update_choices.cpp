/*
 * Turns the texts of --regions, --countries and --sound into values and checks them against what
 * exists. splitList cuts a comma list into parts, which parseRegions resolves to numbers, first as
 * digits and then as names. choiceFault compares countries and sound with the package's own names
 * and returns a sentence listing the choices when nothing fits. Errors come back as values, so the
 * caller decides how to report them.
 */
#include "cli/update_choices.h"

#include <algorithm>
#include <charconv>

#include <cctype>

#include "package/country_gps.h"
#include "package/package.h"
#include "package/region_table.h"
#include "package/sound_list.h"
#include "package/update_plan.h"

namespace zef::cli {

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // A missing comma is clamped to the end of the text, which makes this part the last. "A,"
    // gives "A" and then an empty part, because start equals the size once more.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values, which UTF-8 bytes can be in a signed char,
  // hence the cast through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int regionByName(const std::string& name) {
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    if (lowered(name) == lowered(ZEF_Region_pinyin(r)) || name == ZEF_Region_utf8Name(r)) {
      return static_cast<int>(r);
    }
  }
  return -1;
}

}  // namespace

ZEF_Result<std::vector<int>> parseRegions(const std::string& text) {
  std::vector<int> regions;
  for (const std::string& part : splitList(text)) {
    int value = -1;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits to count as a number: "5x" stops early and is tried as a name,
    // as is a number too large for int. "-1" does parse, and the range check below turns it away.
    if (ec != std::errc() || end != part.data() + part.size()) value = regionByName(part);
    if (value < 0 || value >= static_cast<int>(kZEF_RegionCount)) return ZEF_Failure{part};
    regions.push_back(value);
  }
  return regions;
}

std::string regionNames() {
  std::string text;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    text += (r == 0 ? "" : ", ") + std::to_string(r) + " " + std::string(ZEF_Region_pinyin(r));
  }
  return text;
}

std::string choiceFault(const Package& package, const std::vector<std::string>* countries,
                        const std::string* sound, std::vector<std::string>* unknown) {
  // A null or empty list means nothing was asked for, so there is nothing to check.
  if (countries != nullptr && !countries->empty()) {
    std::vector<std::string> names;
    for (const CountryGps* list : {&package.countryGps, &package.countryGps2}) {
      for (const CountryEntry& e : list->entries) {
        for (std::string_view n : {e.displayNameText(), e.nameText()}) {
          // Both lists may hold the same country, so a name is added once and the reason shows no
          // repeats.
          if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end()) {
            names.emplace_back(n);
          }
        }
      }
    }
    bool any = false;
    for (const std::string& c : *countries) {
      const bool known = std::find(names.begin(), names.end(), c) != names.end();
      any = any || known;
      if (!known && unknown != nullptr) unknown->push_back(c);
    }
    // One known name is enough to go on. The unknown ones were already handed to the caller, even
    // when none is known.
    if (!any) {
      std::string have;
      for (const std::string& n : names) have += (have.empty() ? "" : ", ") + n;
      return "--countries names no country of the package (it has: " +
             (have.empty() ? std::string("none") : have) + ")";
    }
  }
  if (sound != nullptr) {
    std::string have;
    for (const SoundItem& item : package.soundList.items) {
      // Either name of a sound is accepted, while the list for the reason is built from display
      // names.
      if (item.displayNameText() == *sound || item.nameText() == *sound) return {};
      have += (have.empty() ? "" : ", ") + std::string(item.displayNameText());
    }
    return "--sound " + *sound +
           " is no sound of the package (it has: " + (have.empty() ? std::string("none") : have) +
           ")";
  }
  return {};
}

}  // namespace zef::cli
