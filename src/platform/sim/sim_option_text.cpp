/*
 * Splits a device text at its commas into a first item and key=value options. It keeps track of
 * the keys seen and passes each option to the caller's function, whose refusal ends the walk.
 */
#include "platform/sim/sim_option_text.h"

#include <algorithm>
#include <set>

ZEF_Result<std::string> ZEF_SimOptions_parse(std::string_view text, std::string_view missingFirst,
                                             const ZEF_SimOptionTaker& take,
                                             std::span<const std::string_view> switches) {
  const std::size_t comma = text.find(',');
  std::string first(text.substr(0, comma));
  if (first.empty()) return ZEF_Failure{std::string(missingFirst)};
  std::set<std::string, std::less<>> seen;
  // The rest keeps its leading comma, so "a," still yields one empty item, which is refused, while
  // "a" yields none.
  std::string_view rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the comma
    const std::size_t next = rest.find(',');
    const std::string_view item = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos && std::ranges::find(switches, item) != switches.end()) {
      // Placing the split at the item's end makes the whole item the key and leaves the value
      // empty.
      eq = item.size();
    } else if (eq == std::string_view::npos || eq == 0) {
      return ZEF_Failure{"option without a value: " + std::string(item)};
    }
    const std::string_view key = item.substr(0, eq);
    // Checked before the option is handed over, so a repeated key cannot overwrite the earlier
    // value.
    if (!seen.emplace(key).second) return ZEF_Failure{"option given twice: " + std::string(key)};
    const std::string_view value = eq < item.size() ? item.substr(eq + 1) : std::string_view();
    if (ZEF_Result<void> taken = take(key, value); !taken) {
      return ZEF_Failure{taken.error()};
    }
  }
  return first;
}
