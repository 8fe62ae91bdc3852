// The loaded-package half of the inspect report: per section whether it was
// read, its stamp and whether it is kept scrambled; the device profiles;
// region, country and point data; the sounds. Stored names are GBK and shown
// as UTF-8; display names are UTF-8 already (a stored name that is not valid
// UTF-8 is taken as GBK so that the report stays valid JSON).
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/inspect_report.h"
#include "package/package.h"
#include "zef_common/text_codec.h"

namespace {

using json = InspectJson;

// Decodes one character per round: the lead byte gives the number n of bytes that follow and the
// first bits of cp, and the bytes after it add six bits each. An empty string counts as valid. The
// result decides in displayName whether a text is kept or converted.
bool isUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last byte of the character is at i + n and must lie inside the string. A text that ends
    // after E4 B8 has n = 2 and size 2, so it is rejected before s[2] is read.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // For E4 B8 AD, cp goes from 0x4 to 0x138 to 0x4E2D. The finished value is needed for the
      // range checks below, which the bit patterns alone cannot make.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += n + 1;
  }
  return true;
}

// There is no UTF-8 test here because the bytes alone cannot settle it: the GBK pair C4 A3 is also
// well-formed UTF-8, and testing would leave such a name unconverted.
std::string gbkName(std::string_view stored) { return ZEF_Text_gbkToUtf8(stored); }

std::string displayName(std::string_view stored) {
  return isUtf8(stored) ? std::string(stored) : ZEF_Text_gbkToUtf8(stored);
}

// An absent stamp becomes null and not an empty string, so the text form can tell it apart: textOf
// shows "-", and sectionsText leaves the note out.
json stampJson(const PackageStamp& s) {
  if (!s.present) return nullptr;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", s.date.year, s.date.month,
                s.date.day, s.date.hour, s.date.minute, s.date.second);
  return text;
}

// The model code up to its first zero, unprintable bytes as '?'.
std::string modelText(const ProgramEntry& e) {
  std::string s;
  for (char c : e.modelText()) {
    if (c == 0) break;
    s.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return s;
}

// ZEF_Inspect_packageText reads these keys back by name. A key renamed only here raises no error
// there: it reads as "-" or as a flag that is not set.
json programsJson(const Package& p) {
  json list = json::array();
  for (const ProgramEntry& e : p.program.entries) {
    list.push_back(json{{"model", modelText(e)},
                        {"platform", e.platform()},
                        {"imageSize", e.imageSize()},
                        {"imageRead", e.imageRead()},
                        {"gpsFormat2", e.gpsFormat2()},
                        {"voiceBank", e.voiceBank()},
                        {"displayKind", e.displayKind()},
                        {"noVoice", e.noVoice()},
                        {"radarMute", e.radarMute()},
                        {"eraseFlag", e.eraseFlag()},
                        {"serverSize", e.serverSize()},
                        {"trackSize", e.trackSize()},
                        {"toolBundleUrl", displayName(e.toolBundleUrl())}});
  }
  return list;
}

// The record size is written on request. Where the key is missing, gpsText leaves that part of its
// line out, so the JSON and the text agree.
json regionJson(const RegionGps& r, bool withRecordSize) {
  json entries = json::array();
  for (const RegionEntry& e : r.entries)
    entries.push_back(json{{"name", gbkName(e.nameText())}, {"records", e.recordCount}});
  json out = {{"stamp", stampJson(r.stamp)}};
  if (withRecordSize) out["recordSize"] = r.recordSize;
  out["entries"] = std::move(entries);
  return out;
}

// The two names are treated differently: name is always converted from GBK, displayName only when
// its bytes are not valid UTF-8.
json countryJson(const CountryGps& c) {
  json entries = json::array();
  for (const CountryEntry& e : c.entries)
    entries.push_back(json{{"name", gbkName(e.nameText())},
                           {"displayName", displayName(e.displayNameText())},
                           {"code", e.code},
                           {"records", e.recordCount}});
  return json{{"stamp", stampJson(c.stamp)}, {"recordSize", c.recordSize}, {"entries", entries}};
}

// Only the size of a sound's data goes into the report, not the bytes themselves.
json soundsJson(const SoundList& list) {
  json out = json::array();
  for (const SoundItem& s : list.items)
    out.push_back(json{{"name", gbkName(s.nameText())},
                       {"displayName", displayName(s.displayNameText())},
                       {"kind", s.kind},
                       {"size", s.data.size()}});
  return out;
}

}  // namespace

// Second stage of the report: it extends the section entries already there and then adds the
// package's own keys. The sections array has to be filled before this call; without it the package
// keys are still added, but stamp, scrambled and loaded are recorded nowhere.
void ZEF_Inspect_addPackage(InspectJson& report, const Package& p) {
  if (auto sections = report.find("sections"); sections != report.end() && sections->is_array()) {
    for (auto& s : *sections) {
      // Entries are matched to the package by their stored index and not by their place in the
      // array, so the order of the list does not matter.
      const int n = s.value("index", 0);
      const PackageSectionState state = ZEF_Package_sectionState(&p, n);
      s["stamp"] = stampJson(state.stamp);
      s["scrambled"] = state.storedScrambled;
      s["loaded"] = state.loaded;
    }
  }
  report["programs"] = programsJson(p);
  report["regionGps"] = regionJson(p.regionGps, false);
  report["regionGps2"] = regionJson(p.regionGps2, true);
  report["countryGps"] = countryJson(p.countryGps);
  report["countryGps2"] = countryJson(p.countryGps2);
  report["sounds"] = soundsJson(p.soundList);
  report["pointList"] = json{{"stamp", stampJson(p.pointList.stamp)},
                             {"recordSize", p.pointList.recordSize},
                             {"count", p.pointList.count}};
}

namespace {

// A missing key and a null both give "-", so callers need no check of their own. Other values that
// are not strings are printed as JSON, a number as its digits.
std::string textOf(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "-";
  return it->is_string() ? it->get<std::string>()
                         : it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// "name count, name count, ..." wrapped at about 90 columns.
std::string entryLines(const json& entries, bool country) {
  std::string out, line;
  for (const auto& e : entries) {
    std::string item = textOf(e, "name");
    if (country) item += "/" + textOf(e, "displayName") + " (" + textOf(e, "code") + ")";
    item += " " + textOf(e, "records");
    // The limit is tested before the separator and the indent are added. With 80 characters in the
    // line, an item of 11 starts a new line, while one of 10 still fits and makes 94 columns with
    // ", " and the indent. The test for an empty line lets an item longer than 90 stand alone
    // without an empty line before it.
    if (!line.empty() && line.size() + item.size() > 90) {
      out += "  " + line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + item;
  }
  if (!line.empty()) out += "  " + line + "\n";
  return out;
}

std::string gpsText(const json& report, const char* key, const char* label, bool country) {
  const auto it = report.find(key);
  // No key means the package was not loaded, and nothing is printed; a key with no entries prints
  // "none". The reader can so tell unknown from empty.
  if (it == report.end()) return {};
  const json& g = *it;
  const auto entries = g.find("entries");
  if (entries == g.end() || entries->empty()) return std::string(label) + "  none\n";
  // The sum is kept in 64 bits, so adding up many record counts does not wrap at 32.
  std::uint64_t records = 0;
  for (const auto& e : *entries) records += e.value("records", 0u);
  std::string out = std::string(label) + "  stamp " + textOf(g, "stamp");
  if (g.contains("recordSize")) out += ", record size " + textOf(g, "recordSize");
  out += ", " + std::to_string(entries->size()) + (country ? " countries, " : " regions, ") +
         std::to_string(records) + " records\n";
  return out + entryLines(*entries, country);
}

}  // namespace

// These are the keys ZEF_Inspect_addPackage sets. A key added there needs a place in this list and
// a part in ZEF_Inspect_packageText; if it is missing here, ZEF_Inspect_text prints it once more
// as raw JSON.
bool ZEF_Inspect_isPackageKey(std::string_view key) {
  for (std::string_view k :
       {"programs", "regionGps", "regionGps2", "countryGps", "countryGps2", "sounds", "pointList"})
    if (k == key) return true;
  return false;
}

// Each block looks for its own key, so a report whose package did not load gives an empty string
// and not a row of "none" lines.
std::string ZEF_Inspect_packageText(const InspectJson& report) {
  std::string out;
  if (const auto programs = report.find("programs"); programs != report.end()) {
    out += programs->empty() ? "programs    none\n" : "programs\n";
    for (const auto& e : *programs) {
      std::string flags;
      // Each flag brings its own leading comma, so the collected text can follow the track size
      // directly, and no flags leave nothing behind. A missing key counts as not set.
      auto flag = [&](const char* key, const char* text) {
        if (e.value(key, false)) flags += std::string(", ") + text;
      };
      flag("gpsFormat2", "gps format 2");
      flag("voiceBank", "voice bank");
      flag("radarMute", "radar mute");
      flag("noVoice", "no voice");
      flag("eraseFlag", "erases settings");
      out += "  " + textOf(e, "model") + "  platform " + textOf(e, "platform") + ", image " +
             textOf(e, "imageSize") + " bytes" +
             (e.value("imageRead", false) ? "" : " (not read)") + ", display " +
             textOf(e, "displayKind") + ", server " + textOf(e, "serverSize") + ", track " +
             textOf(e, "trackSize") + flags;
      // An empty URL and a missing one, which textOf turns into "-", both leave this part out.
      if (const std::string url = textOf(e, "toolBundleUrl"); !url.empty() && url != "-")
        out += ", tool bundle " + url;
      out += "\n";
    }
  }
  // The labels are padded to the 11 characters of "countryGps2", so these four lines share their
  // columns.
  out += gpsText(report, "regionGps", "regionGps  ", false);
  out += gpsText(report, "regionGps2", "regionGps2 ", false);
  out += gpsText(report, "countryGps", "countryGps ", true);
  out += gpsText(report, "countryGps2", "countryGps2", true);
  if (const auto sounds = report.find("sounds"); sounds != report.end()) {
    out += sounds->empty() ? "sounds      none\n" : "sounds\n";
    for (const auto& s : *sounds)
      out += "  " + textOf(s, "name") + " \"" + textOf(s, "displayName") + "\", kind " +
             textOf(s, "kind") + ", " + textOf(s, "size") + " bytes\n";
  }
  if (const auto p = report.find("pointList"); p != report.end()) {
    // A list without points is shown as "none", even if it has a stamp or a record size.
    if (p->value("count", 0u) == 0)
      out += "pointList   none\n";
    else
      out += "pointList   stamp " + textOf(*p, "stamp") + ", record size " +
             textOf(*p, "recordSize") + ", " + textOf(*p, "count") + " points\n";
  }
  return out;
}
