/*
 * Builds the inspect report as JSON and renders it as text. ZEF_Inspect_report first records what
 * the trailer alone can tell (versions, section locators, overlaps) and then tries to read the
 * package, so a package that does not load still gets a report, with the reason in loadError. On
 * success ZEF_Inspect_addPackage extends the same object. ZEF_Inspect_text works from the JSON
 * alone: trailer, sections, problems, package data, and last any key that none of these covers.
 */
#include "cli/inspect_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "package/locator_check.h"
#include "package/package.h"
#include "package/section_table.h"
#include "zef_common/stream.h"

namespace {

using json = InspectJson;

// The brand is taken from the start of the client block, so its bytes also appear in the client
// hex.
constexpr std::size_t kBrandLength = 4;
// The text form shows this much of the client block; JSON has all of it.
constexpr std::size_t kClientTextBytes = 16;

std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

// The brand as text: up to the first zero, anything unprintable shown as '?'
// so that the report stays plain ASCII whatever the file holds.
std::string brandText(const PackageTrailer& t) {
  std::string s;
  for (std::size_t i = 0; i < kBrandLength; ++i) {
    const std::uint8_t c = t.clientBlock()[i];
    if (c == 0) break;
    s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return s;
}

// The arguments go straight to snprintf, so strings must be passed as c_str(). The result is cut
// at 255 characters; sectionsText adds its line break afterwards, so even a cut line is ended.
std::string str(const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// Unlike textOf in the package half, a missing key gives "?" here and a null prints as "null".
std::string jsonText(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return "?";
  return it->is_string() ? it->get<std::string>()
                         : it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Missing, null or of another type all count as false, so optional keys can be asked for without a
// check and no exception is thrown.
bool jsonBool(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::string trailerText(const json& t) {
  std::string out = "trailer   version " + jsonText(t, "version") + ", format version " +
                    jsonText(t, "formatVersion") + ", TEA sections " +
                    (jsonBool(t, "enciphered") ? "enciphered" : "plain") + "\n";
  out += "brand     " + jsonText(t, "brand") + "\n";
  std::string client = jsonText(t, "client");
  // Two hex digits stand for one byte, so the cut comes after 32 digits, and "..." shows that more
  // follows.
  if (client.size() > 2 * kClientTextBytes) client = client.substr(0, 2 * kClientTextBytes) + "...";
  out += "client    " + client + "\n";
  return out;
}

std::string sectionsText(const json& sections) {
  std::string out = str("sections\n  %2s  %-13s %10s %10s\n", "n", "name", "offset", "size");
  for (const auto& s : sections) {
    std::string notes;
    if (jsonBool(s, "enciphered")) notes += " enciphered";
    // Only one of the two notes is given: for a section past the end of the file, a fault as well
    // would add nothing, so outOfRange is tested first.
    if (jsonBool(s, "outOfRange")) {
      notes += " PAST THE END OF THE FILE";
    } else if (const auto f = s.find("fault"); f != s.end() && f->is_string()) {
      notes += " INTO THE TRAILER";
    }
    const bool present = s.value("size", 0u) != 0;
    if (!present) notes.clear();  // an absent section is neither enciphered nor out of range
    // This comes after the notes are cleared, so an absent section can still be shown as disabled.
    if (!jsonBool(s, "enabled")) notes += " (disabled by the format version)";
    // The loaded key exists only once ZEF_Inspect_addPackage has run. Without the contains test, a
    // package that failed to load would have every present section marked NOT LOADED, although
    // loadError already says so.
    if (present && s.contains("loaded") && !jsonBool(s, "loaded")) notes += " NOT LOADED";
    if (const auto st = s.find("stamp"); st != s.end() && st->is_string())
      notes += " stamp " + st->get<std::string>();
    // Absent sections show "-" for offset and size. Without notes the format ends in a blank,
    // which is stripped below.
    std::string line =
        str("  %2s  %-13s %10s %10s %s", jsonText(s, "index").c_str(), jsonText(s, "name").c_str(),
            present ? jsonText(s, "offset").c_str() : "-",
            present ? jsonText(s, "size").c_str() : "-", notes.c_str());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

json ZEF_Inspect_trailerJson(const PackageTrailer& t) {
  return json{{"version", t.versionFound},
              {"formatVersion", t.formatVersion()},
              {"enciphered", ZEF_Trailer_isEnciphered(&t)},
              {"brand", brandText(t)},
              {"client", hex(t.clientBlock().data(), kClientBlockSize)}};
}

json ZEF_Inspect_sectionsJson(const PackageTrailer& t, std::uint64_t fileSize) {
  const std::vector<ZEF_LocatorFault> faults = ZEF_Locators_faults(t, fileSize);
  json list = json::array();
  for (const auto& info : zef::package::kSections) {
    const std::uint64_t offset = t.locatorOffset(info.index);
    const std::uint64_t size = t.locatorSize(info.index);
    // The fault list names only the sections that have one, so null stays for the others, and
    // sectionsText tests for a string to tell them apart.
    json fault = nullptr;
    for (const ZEF_LocatorFault& f : faults)
      if (f.n == info.index) fault = f.reason;
    // The end of a section may equal the file size: offset 900 and size 100 in a file of 1000
    // bytes is in range, size 101 is not. Size 0 marks an absent section, which is never out of
    // range whatever its offset.
    list.push_back(json{{"index", info.index},
                        {"name", info.name},
                        {"offset", offset},
                        {"size", size},
                        {"enciphered", ZEF_Trailer_sectionEnciphered(&t, info.index)},
                        {"enabled", ZEF_Trailer_sectionEnabled(&t, info.index)},
                        {"outOfRange", size != 0 && offset + size > fileSize},
                        {"fault", fault}});
  }
  return list;
}

json ZEF_Inspect_report(ZEF_Stream* stream, const PackageTrailer& trailer, std::uint64_t fileSize) {
  json overlaps = json::array();
  for (const ZEF_SectionOverlap& o : ZEF_Locators_overlaps(trailer))
    overlaps.push_back(
        json{{"first", o.first}, {"second", o.second}, {"from", o.from}, {"to", o.to}});
  // The sections go in before the package is read because ZEF_Inspect_addPackage writes into their
  // entries. loadError starts as null, so the key is there on success too.
  json report{{"trailer", ZEF_Inspect_trailerJson(trailer)},
              {"sections", ZEF_Inspect_sectionsJson(trailer, fileSize)},
              {"overlaps", overlaps},
              {"loadError", nullptr}};
  // The report prints stamps, names and counts: the sections' bulk is
  // neither deciphered nor kept.
  auto package = ZEF_Package_read(stream, fileSize, ZEF_PackageDepth::summary);
  if (package) {
    ZEF_Inspect_addPackage(report, **package);
  } else {
    // The package keys stay absent in this case, and the text form then leaves out their lines.
    report["loadError"] = package.error();
  }
  return report;
}

namespace {

// One line per partial overlap, and the reason the package does not load.
std::string problemsText(const json& report) {
  std::string out;
  if (const auto o = report.find("overlaps"); o != report.end() && o->is_array()) {
    for (const auto& pair : *o) {
      // to is the first byte after the overlap, while the text names the last byte in it: from 100
      // to 200 prints "100..199". The test for 0 keeps the unsigned subtraction from wrapping.
      const auto to = pair.value("to", std::uint64_t{0});
      out += "warning   " + ZEF_Locator_name(pair.value("first", 0)) + " and " +
             ZEF_Locator_name(pair.value("second", 0)) + " partly overlap (bytes " +
             std::to_string(pair.value("from", std::uint64_t{0})) + ".." +
             std::to_string(to > 0 ? to - 1 : 0) + ")\n";
    }
  }
  if (const auto e = report.find("loadError"); e != report.end() && e->is_string())
    out += "load      FAILED: " + e->get<std::string>() + "\n";
  return out;
}

}  // namespace

std::string ZEF_Inspect_text(const json& report) {
  std::string out;
  if (const auto t = report.find("trailer"); t != report.end()) out += trailerText(*t);
  if (const auto s = report.find("sections"); s != report.end() && s->is_array())
    out += sectionsText(*s);
  out += problemsText(report);
  out += ZEF_Inspect_packageText(report);
  // Whatever the parts above did not print is added as indented JSON, so a key that a caller put
  // into the report is not lost. overlaps and loadError are skipped because problemsText has dealt
  // with them.
  for (const auto& [key, value] : report.items()) {
    if (key == "trailer" || key == "sections" || key == "overlaps" || key == "loadError" ||
        ZEF_Inspect_isPackageKey(key))
      continue;
    out += key + ": " + value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  }
  return out;
}
