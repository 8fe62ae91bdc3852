// The structured section kinds of a manifest: readable descriptions turned
// into the stored layouts a producer writes (see docs/package-manifest.md).
#include <algorithm>
#include <nlohmann/json.hpp>

#include "package/builder/gps_data_writers.h"
#include "package/builder/list_writers.h"
#include "package/builder/manifest.h"
#include "package/builder/manifest_fields.h"
#include "package/builder/point_encoder.h"
#include "package/builder/program_directory_writer.h"
#include "package/cipher.h"
#include "package/program_directory.h"
#include "package/section_table.h"
#include "package/voice_bank.h"
#include "zef_common/bytes.h"

namespace {

using nlohmann::json;
namespace m = zef::manifest;

// Section numbers whose defaults differ.
constexpr int kGpsData = 5;
constexpr int kGpsDataFlat = 13;
constexpr int kRegionGps2 = 18;
constexpr int kCountryGps2 = 22;

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool failAt(std::string* error, const std::string& where, const std::string& why) {
  return fail(error, where + ": " + why);
}

// Nested byte sources are plain data: never padded or enciphered on their own.
ManifestContext nested(const ManifestContext& ctx) {
  ManifestContext c = ctx;
  c.sectionIndex = 0;
  return c;
}

// An enciphered TEA section must be whole 8-byte blocks to come back intact;
// zero bytes after the parsed layout are ignored by every reader.
bool finish(const ManifestContext& ctx, std::vector<std::uint8_t>* out, std::string* error) {
  const auto* info = ZEF_Section_byIndex(ctx.sectionIndex);
  if (ctx.enciphered && info && info->tea && out->size() % kTeaBlockSize != 0)
    out->resize(out->size() + kTeaBlockSize - out->size() % kTeaBlockSize, 0);
  if (out->size() > ctx.budget) return fail(error, "the package would be too large");
  return true;
}

// The records of one entry: from "points" (encoded in `form`) or from
// "records" (stored bytes) with an optional "recordCount".
bool readRecords(const json& e, const ManifestContext& ctx, PointStoredForm form,
                 std::uint32_t recordSize, std::uint32_t* count, std::vector<std::uint8_t>* out,
                 std::string* error) {
  const bool hasPoints = e.contains("points") || e.contains("pointsFile");
  if (hasPoints && e.contains("records"))
    return fail(error, "give points or \"records\", not both");
  if (hasPoints) {
    std::vector<PointSpec> points;
    if (!m::readPoints(e, ctx, &points, error)) return false;
    *out = ZEF_PointEncoder_records(points, form, recordSize);
    if (!points.empty() && out->empty())
      return fail(error, "record size " + std::to_string(recordSize) + " is below the record form");
    *count = static_cast<std::uint32_t>(points.size());
    return true;
  }
  if (!m::readBytes(e, "records", nested(ctx), out, error)) return false;
  *count = recordSize ? static_cast<std::uint32_t>(out->size() / recordSize) : 0;
  return m::readU32(e, "recordCount", count, error);
}

// --- program directory ---

struct WordField {
  std::string_view name;
  std::size_t at;
};
constexpr WordField kWordFields[] = {
    {"serverSize", ProgramEntry::kServerSizeAt}, {"altVoice", ProgramEntry::kAltVoiceAt},
    {"deviceWord", ProgramEntry::kDeviceWordAt}, {"platform", ProgramEntry::kPlatformAt},
    {"voiceC", ProgramEntry::kVoiceCAt},         {"flatGps", ProgramEntry::kFlatGpsAt},
    {"eraseFlag", ProgramEntry::kEraseFlagAt},   {"trackSize", ProgramEntry::kTrackSizeAt},
    {"apnRecord", ProgramEntry::kApnRecordAt},   {"gpsFormat2", ProgramEntry::kGpsFormat2At},
    {"voiceBank", ProgramEntry::kVoiceBankAt},   {"writeOption", ProgramEntry::kWriteOptionAt},
    {"soundKind3", ProgramEntry::kSoundKind3At}, {"noVoice", ProgramEntry::kNoVoiceAt},
};
struct ByteField {
  std::string_view name;
  std::size_t at;
};
constexpr ByteField kByteFields[] = {
    {"displayKind", ProgramEntry::kDisplayKindAt},
    {"radarMute", ProgramEntry::kRadarMuteAt},
};
struct ArrayField {
  std::string_view name;
  std::size_t at;
  std::size_t size;
};
constexpr ArrayField kArrayFields[] = {
    {"uninterpreted", ProgramEntry::kUninterpretedAt, ProgramEntry::kUninterpretedSize},
    {"regionPreselect", ProgramEntry::kRegionPreselectAt, ProgramEntry::kRegionPreselectSize},
    {"typeFilter", ProgramEntry::kTypeFilterAt, ProgramEntry::kTypeFilterSize},
    {"voiceFilter10000", ProgramEntry::kVoiceFilter10000At, ProgramEntry::kVoiceFilter10000Size},
    {"voiceFilter20000", ProgramEntry::kVoiceFilter20000At, ProgramEntry::kVoiceFilter20000Size},
    {"voiceFilter30000", ProgramEntry::kVoiceFilter30000At, ProgramEntry::kVoiceFilter30000Size},
    {"voiceFilter40000", ProgramEntry::kVoiceFilter40000At, ProgramEntry::kVoiceFilter40000Size},
    {"voiceFilter800", ProgramEntry::kVoiceFilter800At, ProgramEntry::kVoiceFilter800Size},
    {"voiceFilter50000", ProgramEntry::kVoiceFilter50000At, ProgramEntry::kVoiceFilter50000Size},
};

bool knownEntryKey(std::string_view key) {
  for (const auto& f : kWordFields)
    if (f.name == key) return true;
  for (const auto& f : kByteFields)
    if (f.name == key) return true;
  for (const auto& f : kArrayFields)
    if (f.name == key) return true;
  for (std::string_view k :
       {"model", "modelHex", "toolBundleUrl", "image", "imageStored", "imageOffset", "imageSize"})
    if (k == key) return true;
  return false;
}

// Where a named field ends in the record, 0 for keys that are not record fields.
std::size_t fieldEnd(std::string_view key) {
  for (const auto& f : kWordFields)
    if (f.name == key) return f.at + 4;
  for (const auto& f : kByteFields)
    if (f.name == key) return f.at + 1;
  for (const auto& f : kArrayFields)
    if (f.name == key) return f.at + f.size;
  if (key == "toolBundleUrl")
    return ProgramEntry::kToolBundleUrlAt + ProgramEntry::kToolBundleUrlSize;
  return 0;
}

// `stored`: how many bytes of the record the directory stores per entry; a
// field beyond them would silently read back as its default.
bool readProgramEntry(const json& e, const ManifestContext& ctx, std::size_t stored,
                      ProgramEntrySpec* out, std::string* error) {
  if (!e.is_object()) return fail(error, "must be an object");
  for (const auto& [key, value] : e.items()) {
    if (!knownEntryKey(key)) return fail(error, "unknown key \"" + key + "\"");
    if (fieldEnd(key) > stored)
      return fail(error, "\"" + key + "\" lies beyond the " + std::to_string(stored) +
                             " bytes stored per entry (give a larger \"entrySize\")");
  }
  auto& r = out->record;
  for (const auto& f : kWordFields) {
    std::uint32_t v = zef::bytes::loadLe32(r.data() + f.at);
    if (!m::readU32(e, f.name, &v, error)) return false;
    zef::bytes::storeLe32(r.data() + f.at, v);
  }
  for (const auto& f : kByteFields) {
    std::uint32_t v = r[f.at];
    if (!m::readU32(e, f.name, &v, error, 255)) return false;
    r[f.at] = static_cast<std::uint8_t>(v);
  }
  for (const auto& f : kArrayFields)
    if (!m::readByteField(e, f.name, std::span(r).subspan(f.at, f.size), error)) return false;
  if (!m::readName(e, "model", false, std::span(r).subspan(ProgramEntry::kModelCodeAt, 4), error))
    return false;
  // The address keeps its terminating zero inside the field.
  if (!m::readName(e, "toolBundleUrl", false,
                   std::span(r).subspan(ProgramEntry::kToolBundleUrlAt,
                                        ProgramEntry::kToolBundleUrlSize - 1),
                   error))
    return false;
  std::uint32_t v = 0;
  if (e.contains("imageOffset")) {
    if (!m::readU32(e, "imageOffset", &v, error)) return false;
    out->imageOffset = v;
  }
  if (e.contains("imageSize")) {
    if (!m::readU32(e, "imageSize", &v, error)) return false;
    out->imageSize = v;
  }
  bool imageStored = false;
  if (!m::readBool(e, "imageStored", &imageStored, error)) return false;
  out->scrambleImage = !imageStored;
  return m::readBytes(e, "image", nested(ctx), &out->image, error);
}

bool buildProgramDirectory(const json& entry, const ManifestContext& ctx,
                           std::vector<std::uint8_t>* out, std::string* error) {
  if (!m::checkKeys(entry, {"kind", "format", "entrySize", "entries"}, error)) return false;
  ProgramDirectorySpec recipe;
  if (const auto it = entry.find("format"); it != entry.end()) {
    if (*it == "new")
      recipe.newFormat = true;
    else if (*it == "old")
      recipe.newFormat = false;
    else
      return fail(error, "\"format\" must be \"new\" or \"old\"");
  }
  if (!m::readU32(entry, "entrySize", &recipe.entrySize, error, 65536)) return false;
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return fail(error, "\"entries\" must be an array of device profiles");
  std::size_t stored =
      recipe.newFormat ? ProgramDirectory::kNewEntrySize : ProgramDirectory::kOldStoredFields;
  if (recipe.entrySize != 0) stored = std::min<std::size_t>(recipe.entrySize, ProgramEntry::kSize);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    ProgramEntrySpec e;
    std::string why;
    if (!readProgramEntry((*entries)[i], ctx, stored, &e, &why))
      return failAt(error, "entry " + std::to_string(i), why);
    recipe.entries.push_back(std::move(e));
  }
  *out = ZEF_Builder_programDirectory(recipe, error);
  return !out->empty() && finish(ctx, out, error);
}

// --- region and country data ---

bool buildRegionGps(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                    std::string* error) {
  if (!m::checkKeys(
          entry, {"kind", "format", "stamp", "secondWord", "recordSize", "form", "entries"}, error))
    return false;
  RegionGpsSpec recipe;
  std::uint32_t format = ctx.sectionIndex == kRegionGps2 ? 2 : 1;
  if (!m::readU32(entry, "format", &format, error, 2) || format < 1)
    return fail(error, "\"format\" must be 1 or 2");
  recipe.format = static_cast<int>(format);
  PointStoredForm form = format == 2 ? PointStoredForm::block9 : PointStoredForm::raw9;
  if (!m::readStamp(entry, "stamp", &recipe.stamp, error) ||
      !m::readU32(entry, "secondWord", &recipe.secondWord, error) ||
      !m::readU32(entry, "recordSize", &recipe.recordSize, error, 4096) ||
      !m::readForm(entry, "form", &form, error))
    return false;
  if (format == 1) recipe.recordSize = RegionGps::kFormat1RecordSize;
  recipe.encipherEntries = format == 2 && ctx.enciphered;
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return fail(error, "\"entries\" must be an array of regions");
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const json& e = (*entries)[i];
    RegionEntrySpec r;
    std::string why;
    if (!m::checkKeys(e, {"name", "nameHex", "points", "pointsFile", "records", "recordCount"},
                      &why) ||
        !m::readName(e, "name", true, r.name, &why) ||
        !readRecords(e, ctx, form, recipe.recordSize, &r.recordCount, &r.records, &why))
      return failAt(error, "region " + std::to_string(i), why);
    recipe.entries.push_back(std::move(r));
  }
  *out = ZEF_Builder_regionGps(recipe, error);
  return !out->empty() && finish(ctx, out, error);
}

bool buildCountryGps(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                     std::string* error) {
  if (!m::checkKeys(entry, {"kind", "format", "stamp", "recordSize", "form", "entries"}, error))
    return false;
  CountryGpsSpec recipe;
  std::uint32_t format = ctx.sectionIndex == kCountryGps2 ? 2 : 1;
  if (!m::readU32(entry, "format", &format, error, 2) || format < 1)
    return fail(error, "\"format\" must be 1 or 2");
  PointStoredForm form = format == 2 ? PointStoredForm::block12 : PointStoredForm::raw12;
  if (!m::readStamp(entry, "stamp", &recipe.stamp, error) ||
      !m::readU32(entry, "recordSize", &recipe.recordSize, error, 4096) ||
      !m::readForm(entry, "form", &form, error))
    return false;
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return fail(error, "\"entries\" must be an array of countries");
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const json& e = (*entries)[i];
    CountryEntrySpec c;
    std::string why;
    if (!m::checkKeys(e,
                      {"name", "nameHex", "displayName", "displayNameHex", "code", "points",
                       "pointsFile", "records", "recordCount"},
                      &why) ||
        !m::readName(e, "name", true, c.name, &why) ||
        !m::readName(e, "displayName", false, c.displayName, &why) ||
        !m::readU32(e, "code", &c.code, &why) ||
        !readRecords(e, ctx, form, recipe.recordSize, &c.recordCount, &c.records, &why))
      return failAt(error, "country " + std::to_string(i), why);
    recipe.entries.push_back(std::move(c));
  }
  *out = ZEF_Builder_countryGps(recipe, error);
  return !out->empty() && finish(ctx, out, error);
}

// --- whole gps data sections ---

bool buildGps(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
              std::string* error) {
  if (!m::checkKeys(entry,
                    {"kind", "layout", "version", "stamp", "flags", "shortForm", "extraLength",
                     "separateExtras", "index", "indexBucketPoints", "freeWord", "rollScramble",
                     "points", "pointsFile"},
                    error))
    return false;
  GpsSectionSpec recipe;
  // gpsData and gpsDataFlat are format 1 and kept scrambled; others format 2.
  const bool format1 = ctx.sectionIndex == kGpsData || ctx.sectionIndex == kGpsDataFlat;
  recipe.layout = format1 ? GpsSectionLayout::stampCount : GpsSectionLayout::versioned;
  recipe.rollScramble = format1;
  if (const auto it = entry.find("layout"); it != entry.end()) {
    static constexpr std::pair<std::string_view, GpsSectionLayout> kLayouts[] = {
        {"versioned", GpsSectionLayout::versioned},
        {"format2Plain", GpsSectionLayout::format2Plain},
        {"sized", GpsSectionLayout::sized},
        {"stampCount", GpsSectionLayout::stampCount},
    };
    bool found = false;
    for (const auto& [name, layout] : kLayouts)
      if (it->is_string() && it->get<std::string>() == name) {
        recipe.layout = layout;
        found = true;
      }
    if (!found)
      return fail(error, "\"layout\" must be versioned, format2Plain, sized or stampCount");
  }
  if (!m::readU32(entry, "version", &recipe.version, error) ||
      !m::readStamp(entry, "stamp", &recipe.stamp, error) ||
      !m::readU32(entry, "flags", &recipe.flags, error) ||
      !m::readBool(entry, "shortForm", &recipe.shortForm, error) ||
      !m::readU32(entry, "extraLength", &recipe.extraLength, error, kPointExtraMax) ||
      !m::readBool(entry, "separateExtras", &recipe.separateExtras, error) ||
      !m::readBool(entry, "index", &recipe.index, error) ||
      !m::readU32(entry, "indexBucketPoints", &recipe.indexBucketPoints, error) ||
      !m::readU32(entry, "freeWord", &recipe.freeWord, error) ||
      !m::readBool(entry, "rollScramble", &recipe.rollScramble, error))
    return false;
  std::vector<PointSpec> points;
  if (!m::readPoints(entry, ctx, &points, error)) return false;
  *out = ZEF_PointEncoder_section(points, recipe);
  if (out->empty()) return fail(error, "these settings cannot be stored in that layout");
  return finish(ctx, out, error);
}

// --- sound list, voice bank, point list ---

bool buildSoundList(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                    std::string* error) {
  if (!m::checkKeys(entry, {"kind", "items"}, error)) return false;
  const auto items = entry.find("items");
  if (items == entry.end() || !items->is_array())
    return fail(error, "\"items\" must be an array of sounds");
  std::vector<SoundItemSpec> specs;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const json& e = (*items)[i];
    SoundItemSpec s;
    std::uint32_t kind = s.kind;
    std::string why;
    if (!m::checkKeys(e, {"name", "nameHex", "displayName", "displayNameHex", "kind", "data"},
                      &why) ||
        !m::readName(e, "name", true, s.name, &why) ||
        !m::readName(e, "displayName", false, s.displayName, &why) ||
        !m::readU32(e, "kind", &kind, &why, 255) ||
        !m::readBytes(e, "data", nested(ctx), &s.data, &why))
      return failAt(error, "sound " + std::to_string(i), why);
    s.kind = static_cast<std::uint8_t>(kind);
    specs.push_back(std::move(s));
  }
  *out = ZEF_Builder_soundList(specs, error);
  return !out->empty() && finish(ctx, out, error);
}

bool buildVoiceBank(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                    std::string* error) {
  if (!m::checkKeys(entry, {"kind", "stamp", "formatCode", "word", "items"}, error)) return false;
  VoiceBank bank;
  if (!m::readStamp(entry, "stamp", &bank.stamp, error) ||
      !m::readU32(entry, "formatCode", &bank.formatCode, error) ||
      !m::readU32(entry, "word", &bank.word, error))
    return false;
  const auto items = entry.find("items");
  if (items == entry.end() || !items->is_array())
    return fail(error, "\"items\" must be an array of voice items");
  for (std::size_t i = 0; i < items->size(); ++i) {
    json e = (*items)[i];
    VoiceBankItem item;
    std::uint32_t id = 0;
    std::string why;
    const std::string where = "voice item " + std::to_string(i);
    if (!e.is_object() || !e.contains("id"))
      return failAt(error, where, "needs an \"id\" and its bytes");
    if (!m::readU32(e, "id", &id, &why, 0xFFFF)) return failAt(error, where, why);
    e.erase("id");
    if (!ZEF_Manifest_buildEntry(e, nested(ctx), &item.data, &why))
      return failAt(error, where, why);
    item.id = static_cast<std::uint16_t>(id);
    bank.items.push_back(std::move(item));
  }
  *out = ZEF_VoiceBank_write(bank);
  if (out->empty()) return fail(error, "the voice bank would not fit a package");
  return finish(ctx, out, error);
}

bool buildPointList(const json& entry, const ManifestContext& ctx, std::vector<std::uint8_t>* out,
                    std::string* error) {
  if (!m::checkKeys(entry, {"kind", "stamp", "word", "recordSize", "points"}, error)) return false;
  PointListSpec recipe;
  if (!m::readStamp(entry, "stamp", &recipe.stamp, error) ||
      !m::readU32(entry, "word", &recipe.word, error) ||
      !m::readU32(entry, "recordSize", &recipe.recordSize, error, 4096))
    return false;
  const auto points = entry.find("points");
  if (points == entry.end() || !points->is_array())
    return fail(error, "\"points\" must be an array");
  for (std::size_t i = 0; i < points->size(); ++i) {
    json p = (*points)[i];
    PointListItemSpec item;
    std::string why;
    // The two leading words ride along with the point object.
    if (p.is_object()) {
      if (!m::readU32(p, "word0", &item.word0, &why) || !m::readU32(p, "word1", &item.word1, &why))
        return failAt(error, "point " + std::to_string(i), why);
      p.erase("word0");
      p.erase("word1");
    }
    if (!m::readPoint(p, &item.point, &why))
      return failAt(error, "point " + std::to_string(i), why);
    recipe.items.push_back(std::move(item));
  }
  *out = ZEF_Builder_pointList(recipe, error);
  return !out->empty() && finish(ctx, out, error);
}

constexpr ManifestKind kStructuredKinds[] = {
    {"programDirectory", &buildProgramDirectory},
    {"regionGps", &buildRegionGps},
    {"countryGps", &buildCountryGps},
    {"gps", &buildGps},
    {"soundList", &buildSoundList},
    {"voiceBank", &buildVoiceBank},
    {"pointList", &buildPointList},
};

}  // namespace

const ManifestKind* ZEF_Manifest_structuredKind(std::string_view name) {
  for (const auto& k : kStructuredKinds)
    if (k.name == name) return &k;
  return nullptr;
}
