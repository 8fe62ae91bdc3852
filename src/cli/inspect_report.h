// The report of `tarnlo-cli inspect`: what a package holds, as one JSON
// object (the --json output) and as readable text made from that object.
// Keys are added by extending ZEF_Inspect_report; the text form prints the
// keys it does not know generically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "package/trailer.h"

struct ZEF_Stream;
struct Package;

// Keys keep the order they were added in, so the report reads top down.
using InspectJson = nlohmann::ordered_json;

// {"version", "formatVersion", "enciphered", "brand", "client"}.
InspectJson ZEF_Inspect_trailerJson(const PackageTrailer& trailer);

// The 26 locators in table order: {"index", "name", "offset", "size",
// "enciphered", "enabled", "outOfRange"}; out of range means the section's
// bytes would reach past the end of a file of `fileSize` bytes.
InspectJson ZEF_Inspect_sectionsJson(const PackageTrailer& trailer, std::uint64_t fileSize);

// The whole report of the package open in `stream`, whose trailer was read.
InspectJson ZEF_Inspect_report(ZEF_Stream* stream, const PackageTrailer& trailer);

// Adds what the loaded package holds: per section "stamp", "scrambled" and
// "loaded"; "programs", "regionGps", "regionGps2", "countryGps",
// "countryGps2", "sounds" and "pointList" (inspect_package.cpp).
void ZEF_Inspect_addPackage(InspectJson& report, const Package& package);
// Those keys, and their readable form.
[[nodiscard]] bool ZEF_Inspect_isPackageKey(std::string_view key);
std::string ZEF_Inspect_packageText(const InspectJson& report);

// The readable form of a report.
std::string ZEF_Inspect_text(const InspectJson& report);
