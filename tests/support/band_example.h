// The example band list the settings tests share: X 3, K 1 and Ka 2 entries
// and their six frequency pairs ("X1 Band10.475~10.575" ...), written into a
// settings block. Each test adds its own mask bits and time zone.
#pragma once

#include <cstdint>
#include <span>

#include "dialogs/settings_form.h"
#include "zef_common/bytes.h"

namespace testsupport {

inline void putExampleBands(std::span<std::uint8_t> block) {
  const int counts[] = {3, 0, 1, 2};  // X, Ku, K, Ka
  for (std::size_t i = 0; i < 4; ++i)
    block[kZEF_Bands[i].countAt] = static_cast<std::uint8_t>(counts[i]);
  const std::uint16_t pairs[][2] = {{10475, 10575}, {10500, 10550}, {10525, 10600},
                                    {24050, 24250}, {33400, 36000}, {34000, 35000}};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = ZEF_SettingsFields::kPairsAt + 4 * i;
    zef::bytes::storeLe16(&block[at], pairs[i][0]);
    zef::bytes::storeLe16(&block[at + 2], pairs[i][1]);
  }
}

}  // namespace testsupport
