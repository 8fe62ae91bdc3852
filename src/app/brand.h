// The update-index URL of this build's brand. The brand table is a build
// setting; for one run it can be replaced by the environment variable
// TARNLO_INDEX_URL or by a URL the command line sets (which wins). Nothing
// of either is stored anywhere.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnlo_settings.h"

inline constexpr const char* kZEF_IndexUrlVariable = "TARNLO_INDEX_URL";

// The URL of the first row whose code equals brandCode exactly (case and
// length count); none when no row does.
[[nodiscard]] std::optional<std::string> ZEF_Brand_lookup(
    std::string_view brandCode, std::span<const zef_settings::BrandRow> table);

// The index URL for this run: the command line's, else a non-empty
// TARNLO_INDEX_URL, else the build's brand row; none when there is none.
[[nodiscard]] std::optional<std::string> ZEF_Brand_indexUrl();

// The command line's URL for this run; none removes it.
void ZEF_Brand_setIndexUrlOverride(std::optional<std::string> url);
