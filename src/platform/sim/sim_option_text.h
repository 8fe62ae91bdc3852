// The shared shape of the simulators' device texts, "NAME:FIRST,key=value,...":
// the first item names the device's file or folder, each further item is one
// option, each key at most once.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zef_common/result.h"

// Takes one option; a failure carries the reason it is refused.
using ZEF_SimOptionTaker =
    std::function<ZEF_Result<void>(std::string_view key, std::string_view value)>;

// Walks `text` (what follows the prefix): gives FIRST, refused with
// `missingFirst` when empty; hands each option, in order, to `take`, and
// stops at the first it refuses. An item without a key or without '=' (but
// one of `switches`, handed over with an empty value) and a key given twice
// are refused here.
[[nodiscard]] ZEF_Result<std::string> ZEF_SimOptions_parse(
    std::string_view text, std::string_view missingFirst, const ZEF_SimOptionTaker& take,
    std::span<const std::string_view> switches = {});
