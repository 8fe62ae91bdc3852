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
// "enciphered", "enabled", "outOfRange", "fault"}; out of range means the
// section's bytes would reach past the end of a file of `fileSize` bytes;
// "fault" is null, or why the load cannot take the locator (it reaches past
// the end of the file or into the trailer).
InspectJson ZEF_Inspect_sectionsJson(const PackageTrailer& trailer, std::uint64_t fileSize);

// The whole report of the package open in `stream` (`fileSize` bytes), whose
// trailer was read: besides "trailer" and "sections", "overlaps" (pairs of
// sections that partly share bytes: {"first", "second", "from", "to"}),
// "loadError" (null, or why the package does not load) and what the loaded
// package holds.
InspectJson ZEF_Inspect_report(ZEF_Stream* stream, const PackageTrailer& trailer,
                               std::uint64_t fileSize);

// Adds what the loaded package holds: per section "stamp", "scrambled" and
// "loaded"; "programs", "regionGps", "regionGps2", "countryGps",
// "countryGps2", "sounds" and "pointList" (inspect_package.cpp).
void ZEF_Inspect_addPackage(InspectJson& report, const Package& package);
// Those keys, and their readable form.
[[nodiscard]] bool ZEF_Inspect_isPackageKey(std::string_view key);
std::string ZEF_Inspect_packageText(const InspectJson& report);

// The readable form of a report.
std::string ZEF_Inspect_text(const InspectJson& report);
