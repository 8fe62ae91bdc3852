// The shared shape of the simulators' device texts, "NAME:FIRST,key=value,...":
// the first item names the device's file or folder, each further item is one
// option, each key at most once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Sets *error (when given) and returns false, for parsers' early returns.
bool ZEF_SimOptions_fail(std::string* error, std::string text);

// Walks `text` (what follows the prefix): FIRST into *first, refused with
// `missingFirst` when empty; then hands each option, in order, to `take`,
// which returns false with its reason in *error. An item without a key or
// without '=' and a key given twice are refused here.
bool ZEF_SimOptions_parse(
    std::string_view text, std::string* first, std::string_view missingFirst,
    const std::function<bool(std::string_view key, std::string_view value)>& take,
    std::string* error);
