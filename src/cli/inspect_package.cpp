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
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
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

std::string gbkName(std::string_view stored) { return ZEF_Text_gbkToUtf8(stored); }

std::string displayName(std::string_view stored) {
  return isUtf8(stored) ? std::string(stored) : ZEF_Text_gbkToUtf8(stored);
}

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

json regionJson(const RegionGps& r, bool withRecordSize) {
  json entries = json::array();
  for (const RegionEntry& e : r.entries)
    entries.push_back(json{{"name", gbkName(e.nameText())}, {"records", e.recordCount}});
  json out = {{"stamp", stampJson(r.stamp)}};
  if (withRecordSize) out["recordSize"] = r.recordSize;
  out["entries"] = std::move(entries);
  return out;
}

json countryJson(const CountryGps& c) {
  json entries = json::array();
  for (const CountryEntry& e : c.entries)
    entries.push_back(json{{"name", gbkName(e.nameText())},
                           {"displayName", displayName(e.displayNameText())},
                           {"code", e.code},
                           {"records", e.recordCount}});
  return json{{"stamp", stampJson(c.stamp)}, {"recordSize", c.recordSize}, {"entries", entries}};
}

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

void ZEF_Inspect_addPackage(InspectJson& report, const Package& p) {
  if (auto sections = report.find("sections"); sections != report.end() && sections->is_array()) {
    for (auto& s : *sections) {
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
                             {"count", p.pointList.records.size()}};
}
