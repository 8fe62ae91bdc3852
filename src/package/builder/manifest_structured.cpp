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

using zef::package::Section;

using Bytes = std::vector<std::uint8_t>;

// Places nest: a bad point inside a region reads "region 3: point 5: ...", the inner part coming
// from readPoints and the outer from here.
ZEF_Failure failAt(const std::string& where, const std::string& why) {
  return ZEF_Failure{where + ": " + why};
}

// Nested byte sources are plain data: never padded or enciphered on their own.
ManifestContext nested(const ManifestContext& ctx) {
  ManifestContext c = ctx;
  // finish() pads only when a section is set, so clearing it is enough. Several builders also take
  // their default format from the section, so a structured kind used as a nested source starts
  // from the defaults for no particular section, such as format 1 for regionGps.
  c.section.reset();
  return c;
}

// An enciphered TEA section must be whole 8-byte blocks to come back intact;
// zero bytes after the parsed layout are ignored by every reader.
ZEF_Result<Bytes> finish(const ManifestContext& ctx, Bytes out) {
  const bool tea = ctx.section && ZEF_Section_info(*ctx.section).tea;
  // A 13-byte layout has 5 bytes past its first block and gains 3 zeros, ending at 16; a layout
  // already in whole blocks stays as it is. Padding comes before the budget check, so the added
  // zeros count towards it.
  if (ctx.enciphered && tea && out.size() % kTeaBlockSize != 0)
    out.resize(out.size() + kTeaBlockSize - out.size() % kTeaBlockSize, 0);
  if (out.size() > ctx.budget) return ZEF_Failure{"the package would be too large"};
  return out;
}

// A section writer's bytes, or its reason (a writer gives no bytes only on failure).
ZEF_Result<Bytes> written(const ManifestContext& ctx, Bytes out, const std::string& why) {
  if (out.empty()) return ZEF_Failure{why};
  return finish(ctx, std::move(out));
}

// The records of one entry and their count.
struct Records {
  // Kept apart from the byte length because a manifest may state a count that the length alone
  // does not give.
  std::uint32_t count = 0;
  Bytes bytes;
};

// The records of one entry: from "points" (encoded in `form`) or from
// "records" (stored bytes) with an optional "recordCount".
ZEF_Result<Records> readRecords(const json& e, const ManifestContext& ctx, PointStoredForm form,
                                std::uint32_t recordSize) {
  const bool hasPoints = e.contains("points") || e.contains("pointsFile");
  if (hasPoints && e.contains("records"))
    return ZEF_Failure{"give points or \"records\", not both"};
  Records r;
  if (hasPoints) {
    const auto points = m::readPoints(e, ctx);
    if (!points) return ZEF_Failure{points.error()};
    r.bytes = ZEF_PointEncoder_records(*points, form, recordSize);
    // No bytes for an empty list is a normal result; for a list with points it means the encoder
    // could not fit the form into recordSize.
    if (!points->empty() && r.bytes.empty())
      return ZEF_Failure{"record size " + std::to_string(recordSize) + " is below the record form"};
    r.count = static_cast<std::uint32_t>(points->size());
    return r;
  }
  m::Fields f(e);
  if (!f.source("records", nested(ctx), r.bytes)) return f.failure();
  // The default count is whole records: 100 bytes at record size 9 give 11, and the last byte is
  // kept but not counted. A record size of 0 cannot be divided by and gives 0. The read below
  // replaces this only when "recordCount" is present.
  r.count = recordSize ? static_cast<std::uint32_t>(r.bytes.size() / recordSize) : 0;
  if (!f.u32("recordCount", r.count)) return f.failure();
  return r;
}

// --- program directory ---

struct WordField {
  std::string_view name;
  std::size_t at;
};
// knownEntryKey, fieldEnd and readProgramEntry all walk this table and the two after it, so a new
// row makes a key accepted, bounds-checked and read. A row here is a 32-bit little-endian word at
// its offset in the record.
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
// A field of raw bytes; the manifest must give exactly `size` of them.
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
  // Keys without a table row. readProgramEntry handles them one by one, so a new one needs both a
  // place here and a read there.
  for (std::string_view k :
       {"model", "modelHex", "toolBundleUrl", "image", "imageStored", "imageOffset", "imageSize"})
    if (k == key) return true;
  return false;
}

// Where a named field ends in the record, 0 for keys that are not record fields.
std::size_t fieldEnd(std::string_view key) {
  // Ends are exclusive: a word at offset 100 ends at 104, so it fits an entry storing 104 bytes
  // and is refused at 103.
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
ZEF_Result<ProgramEntrySpec> readProgramEntry(const json& e, const ManifestContext& ctx,
                                              std::size_t stored) {
  if (!e.is_object()) return ZEF_Failure{"must be an object"};
  // Checked by hand rather than with Fields::only, since each key must also be measured against
  // `stored`. Keys for which fieldEnd gives 0 always pass that second test.
  for (const auto& [key, value] : e.items()) {
    if (!knownEntryKey(key)) return ZEF_Failure{"unknown key \"" + key + "\""};
    if (fieldEnd(key) > stored)
      return ZEF_Failure{"\"" + key + "\" lies beyond the " + std::to_string(stored) +
                         " bytes stored per entry (give a larger \"entrySize\")"};
  }
  ProgramEntrySpec out;
  auto& r = out.record;
  m::Fields f(e);
  for (const auto& f32 : kWordFields) {
    // The word is loaded first so that an absent key writes back the value it already had;
    // starting from 0 would wipe the default. Going through loadLe32 and storeLe32 keeps the
    // record's byte order independent of the machine.
    std::uint32_t v = zef::bytes::loadLe32(r.data() + f32.at);
    if (!f.u32(f32.name, v)) return f.failure();
    zef::bytes::storeLe32(r.data() + f32.at, v);
  }
  for (const auto& f8 : kByteFields) {
    // u32 needs a 32-bit destination, so the byte goes through `v`; the limit of 255 keeps the
    // cast back exact.
    std::uint32_t v = r[f8.at];
    if (!f.u32(f8.name, v, 255)) return f.failure();
    r[f8.at] = static_cast<std::uint8_t>(v);
  }
  // These reads are not tested one by one. After a failure the later ones do nothing, and the test
  // of `f` below returns the first reason.
  for (const auto& field : kArrayFields)
    f.bytes(field.name, std::span(r).subspan(field.at, field.size));
  f.name("model", false, std::span(r).subspan(ProgramEntry::kModelCodeAt, 4));
  // The address keeps its terminating zero inside the field.
  f.name(
      "toolBundleUrl", false,
      std::span(r).subspan(ProgramEntry::kToolBundleUrlAt, ProgramEntry::kToolBundleUrlSize - 1));
  if (!f) return f.failure();
  std::uint32_t v = 0;
  // Assigned only when the key is there; without it the spec keeps its own default instead of the
  // 0 in `v`.
  if (e.contains("imageOffset")) {
    if (!f.u32("imageOffset", v)) return f.failure();
    out.imageOffset = v;
  }
  if (e.contains("imageSize")) {
    if (!f.u32("imageSize", v)) return f.failure();
    out.imageSize = v;
  }
  bool imageStored = false;
  if (!f.flag("imageStored", imageStored)) return f.failure();
  // The manifest key is the inverse of the spec's flag: without it scrambleImage is true, and only
  // "imageStored": true turns it off.
  out.scrambleImage = !imageStored;
  if (!f.source("image", nested(ctx), out.image)) return f.failure();
  return out;
}

ZEF_Result<Bytes> buildProgramDirectory(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "format", "entrySize", "entries"})) return f.failure();
  ProgramDirectorySpec recipe;
  if (const auto it = entry.find("format"); it != entry.end()) {
    // Comparing a JSON value with a text is false for other types, so "format": 1 ends in the
    // error below. Without the key the spec's default format stays.
    if (*it == "new")
      recipe.newFormat = true;
    else if (*it == "old")
      recipe.newFormat = false;
    else
      return ZEF_Failure{"\"format\" must be \"new\" or \"old\""};
  }
  if (!f.u32("entrySize", recipe.entrySize, 65536)) return f.failure();
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return ZEF_Failure{"\"entries\" must be an array of device profiles"};
  // How many record bytes the directory keeps depends on the format, unless "entrySize" is given;
  // 0 stands for not given. The cap at ProgramEntry::kSize is there because no field lies past the
  // record's end, so a larger entrySize opens up no further keys. Every entry is checked against
  // this number, so it must be settled before the loop.
  std::size_t stored =
      recipe.newFormat ? ProgramDirectory::kNewEntrySize : ProgramDirectory::kOldStoredFields;
  if (recipe.entrySize != 0) stored = std::min<std::size_t>(recipe.entrySize, ProgramEntry::kSize);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    auto e = readProgramEntry((*entries)[i], ctx, stored);
    if (!e) return failAt("entry " + std::to_string(i), e.error());
    recipe.entries.push_back(std::move(*e));
  }
  std::string why;
  Bytes out = ZEF_Builder_programDirectory(recipe, &why);
  return written(ctx, std::move(out), why);
}

// --- region and country data ---

ZEF_Result<Bytes> buildRegionGps(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "format", "stamp", "secondWord", "recordSize", "form", "entries"}))
    return f.failure();
  RegionGpsSpec recipe;
  // The target section picks the default format, and the key may override it. The format is read
  // ahead of the other settings because the default form, the record size and the enciphering
  // below depend on it.
  std::uint32_t format = ctx.section == Section::regionGps2 ? 2 : 1;
  // u32 caps the value at 2 but lets 0 through, so the lower bound is tested here. A wrong type, 0
  // and 3 all get this one message.
  if (!f.u32("format", format, 2) || format < 1) return ZEF_Failure{"\"format\" must be 1 or 2"};
  recipe.format = static_cast<int>(format);
  PointStoredForm form = format == 2 ? PointStoredForm::block9 : PointStoredForm::raw9;
  f.stamp("stamp", recipe.stamp)
      .u32("secondWord", recipe.secondWord)
      .u32("recordSize", recipe.recordSize, 4096)
      .form("form", form);
  if (!f) return f.failure();
  // Format 1 has a fixed record size, so a "recordSize" in the manifest is replaced. This must
  // precede the entries, whose records are encoded and counted with it.
  if (format == 1) recipe.recordSize = RegionGps::kFormat1RecordSize;
  // Entries are enciphered one by one in format 2 alone, and only when the context asks for
  // enciphering.
  recipe.encipherEntries = format == 2 && ctx.enciphered;
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return ZEF_Failure{"\"entries\" must be an array of regions"};
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const json& e = (*entries)[i];
    const std::string where = "region " + std::to_string(i);
    RegionEntrySpec r;
    m::Fields ef(e);
    // Each region gets its own Fields, so its failure is separate from `f` and can be given the
    // region's index. The point and record keys are only allowed here; readRecords reads them.
    ef.only({"name", "nameHex", "points", "pointsFile", "records", "recordCount"})
        .name("name", true, r.name);
    if (!ef) return failAt(where, ef.failure().message);
    auto records = readRecords(e, ctx, form, recipe.recordSize);
    if (!records) return failAt(where, records.error());
    r.recordCount = records->count;
    r.records = std::move(records->bytes);
    recipe.entries.push_back(std::move(r));
  }
  std::string why;
  Bytes out = ZEF_Builder_regionGps(recipe, &why);
  return written(ctx, std::move(out), why);
}

ZEF_Result<Bytes> buildCountryGps(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "format", "stamp", "recordSize", "form", "entries"})) return f.failure();
  CountryGpsSpec recipe;
  std::uint32_t format = ctx.section == Section::countryGps2 ? 2 : 1;
  if (!f.u32("format", format, 2) || format < 1) return ZEF_Failure{"\"format\" must be 1 or 2"};
  // The default forms are block12 and raw12, where regions use block9 and raw9. No format
  // overrides the record size here, so one too small for the form shows up as an error from
  // readRecords when points are encoded.
  PointStoredForm form = format == 2 ? PointStoredForm::block12 : PointStoredForm::raw12;
  f.stamp("stamp", recipe.stamp).u32("recordSize", recipe.recordSize, 4096).form("form", form);
  if (!f) return f.failure();
  const auto entries = entry.find("entries");
  if (entries == entry.end() || !entries->is_array())
    return ZEF_Failure{"\"entries\" must be an array of countries"};
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const json& e = (*entries)[i];
    const std::string where = "country " + std::to_string(i);
    CountryEntrySpec c;
    m::Fields ef(e);
    // Two encodings side by side: `name` is stored as GBK, `displayName` as the UTF-8 it came in.
    // Either may be given as stored bytes through its Hex key.
    ef.only({"name", "nameHex", "displayName", "displayNameHex", "code", "points", "pointsFile",
             "records", "recordCount"})
        .name("name", true, c.name)
        .name("displayName", false, c.displayName)
        .u32("code", c.code);
    if (!ef) return failAt(where, ef.failure().message);
    auto records = readRecords(e, ctx, form, recipe.recordSize);
    if (!records) return failAt(where, records.error());
    c.recordCount = records->count;
    c.records = std::move(records->bytes);
    recipe.entries.push_back(std::move(c));
  }
  std::string why;
  Bytes out = ZEF_Builder_countryGps(recipe, &why);
  return written(ctx, std::move(out), why);
}

// --- whole gps data sections ---

ZEF_Result<Bytes> buildGps(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "layout", "version", "stamp", "flags", "shortForm", "extraLength",
               "separateExtras", "index", "indexBucketPoints", "freeWord", "rollScramble", "points",
               "pointsFile"}))
    return f.failure();
  GpsSectionSpec recipe;
  // gpsData and gpsDataFlat are format 1 and kept scrambled; others format 2.
  const bool format1 = ctx.section == Section::gpsData || ctx.section == Section::gpsDataFlat;
  // Layout and scrambling both start from the section but are overridden separately: for gpsData,
  // "layout": "sized" alone still leaves rollScramble true until "rollScramble": false is given.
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
      return ZEF_Failure{"\"layout\" must be versioned, format2Plain, sized or stampCount"};
  }
  f.u32("version", recipe.version)
      .stamp("stamp", recipe.stamp)
      .u32("flags", recipe.flags)
      .flag("shortForm", recipe.shortForm)
      .u32("extraLength", recipe.extraLength, kPointExtraMax)
      .flag("separateExtras", recipe.separateExtras)
      .flag("index", recipe.index)
      .u32("indexBucketPoints", recipe.indexBucketPoints)
      .u32("freeWord", recipe.freeWord)
      .flag("rollScramble", recipe.rollScramble);
  if (!f) return f.failure();
  // With neither "points" nor "pointsFile" this is an empty list, not an error; the encoder
  // decides whether a section without points can be stored.
  const auto points = m::readPoints(entry, ctx);
  if (!points) return ZEF_Failure{points.error()};
  // The encoder reports failure by an empty result with no reason, so the text is supplied here.
  return written(ctx, ZEF_PointEncoder_section(*points, recipe),
                 "these settings cannot be stored in that layout");
}

// --- sound list, voice bank, point list ---

ZEF_Result<Bytes> buildSoundList(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "items"})) return f.failure();
  const auto items = entry.find("items");
  if (items == entry.end() || !items->is_array())
    return ZEF_Failure{"\"items\" must be an array of sounds"};
  std::vector<SoundItemSpec> specs;
  for (std::size_t i = 0; i < items->size(); ++i) {
    SoundItemSpec s;
    // The spec keeps the kind in one byte while u32 writes 32 bits, so it is read into a local
    // that starts from the default. The limit of 255 makes the cast below lossless.
    std::uint32_t kind = s.kind;
    m::Fields ef((*items)[i]);
    ef.only({"name", "nameHex", "displayName", "displayNameHex", "kind", "data"})
        .name("name", true, s.name)
        .name("displayName", false, s.displayName)
        .u32("kind", kind, 255)
        .source("data", nested(ctx), s.data);
    if (!ef) return failAt("sound " + std::to_string(i), ef.failure().message);
    s.kind = static_cast<std::uint8_t>(kind);
    specs.push_back(std::move(s));
  }
  std::string why;
  Bytes out = ZEF_Builder_soundList(specs, &why);
  return written(ctx, std::move(out), why);
}

ZEF_Result<Bytes> buildVoiceBank(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "stamp", "formatCode", "word", "items"})) return f.failure();
  VoiceBank bank;
  f.stamp("stamp", bank.stamp).u32("formatCode", bank.formatCode).u32("word", bank.word);
  if (!f) return f.failure();
  const auto items = entry.find("items");
  if (items == entry.end() || !items->is_array())
    return ZEF_Failure{"\"items\" must be an array of voice items"};
  for (std::size_t i = 0; i < items->size(); ++i) {
    // A copy, because the item is both a numbered entry and a byte source: {"id": 5, "hex":
    // "0102"} must lose its "id" before the rest, {"hex": "0102"}, goes to
    // ZEF_Manifest_buildEntry. The manifest itself is const and stays whole.
    json e = (*items)[i];
    std::uint32_t id = 0;
    const std::string where = "voice item " + std::to_string(i);
    // u32 treats an absent key as fine and would leave the id at 0, so presence is tested first.
    if (!e.is_object() || !e.contains("id")) return failAt(where, "needs an \"id\" and its bytes");
    m::Fields ef(e);
    if (!ef.u32("id", id, 0xFFFF)) return failAt(where, ef.failure().message);
    e.erase("id");
    auto data = ZEF_Manifest_buildEntry(e, nested(ctx));
    if (!data) return failAt(where, data.error());
    VoiceBankItem item;
    item.id = static_cast<std::uint16_t>(id);
    item.data = std::move(*data);
    bank.items.push_back(std::move(item));
  }
  return written(ctx, ZEF_VoiceBank_write(bank), "the voice bank would not fit a package");
}

ZEF_Result<Bytes> buildPointList(const json& entry, const ManifestContext& ctx) {
  m::Fields f(entry);
  if (!f.only({"kind", "stamp", "word", "recordSize", "points"})) return f.failure();
  PointListSpec recipe;
  f.stamp("stamp", recipe.stamp)
      .u32("word", recipe.word)
      .u32("recordSize", recipe.recordSize, 4096);
  if (!f) return f.failure();
  const auto points = entry.find("points");
  // Points are inline here; "pointsFile" is not among the allowed keys and is refused above.
  if (points == entry.end() || !points->is_array())
    return ZEF_Failure{"\"points\" must be an array"};
  for (std::size_t i = 0; i < points->size(); ++i) {
    json p = (*points)[i];
    const std::string where = "point " + std::to_string(i);
    PointListItemSpec item;
    // The two leading words ride along with the point object.
    if (p.is_object()) {
      m::Fields pf(p);
      if (!pf.u32("word0", item.word0).u32("word1", item.word1))
        return failAt(where, pf.failure().message);
      // readPoint refuses keys outside its own list, so these two must be gone from the copy
      // before it runs, and read before they go. A point given as an array has no room for the
      // words, so both keep their defaults.
      p.erase("word0");
      p.erase("word1");
    }
    auto point = m::readPoint(p);
    if (!point) return failAt(where, point.error());
    item.point = std::move(*point);
    recipe.items.push_back(std::move(item));
  }
  std::string why;
  Bytes out = ZEF_Builder_pointList(recipe, &why);
  return written(ctx, std::move(out), why);
}

// Supporting another kind takes a builder of the same signature and a row here. The rows have
// static storage, so the pointer handed out by ZEF_Manifest_structuredKind stays valid for the
// whole run.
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

// Names are compared exactly, case included. A null result means the name is no structured kind,
// and the caller must test for it before using the pointer.
const ManifestKind* ZEF_Manifest_structuredKind(std::string_view name) {
  for (const auto& k : kStructuredKinds)
    if (k.name == name) return &k;
  return nullptr;
}
