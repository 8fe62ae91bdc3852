#include "package/package.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "package/cipher.h"
#include "package/locator_check.h"
#include "package/point_format.h"
#include "package/roll.h"
#include "package/section_reader.h"
#include "zef_common/bytes.h"
#include "zef_common/input_file.h"
#include "zef_common/log.h"

namespace {

using zef::bytes::le32;

// Where a blob section's stamp comes from.
enum class StampRule {
  none,
  firstWord,
  secondWord,
  descrambledFirst,    // first word of the descrambled first 256 bytes
  descrambledDisplay,  // the same, or its second word after the list marker
  versionedFirst,      // first word, or the second after a version header
};

constexpr std::uint32_t kDisplayMarker = 0x12345678u;

using zef::package::Section;

// One row ties a section to the Package member that holds it, so clearing, parsing and state
// reports need no case for each blob.
struct BlobSlot {
  Section section;
  PackageBlob Package::*member;
  StampRule stamp;
  bool storedScrambled;
};

// The seven sections with a parser of their own are not listed. A new blob section needs a row
// here, a larger array size and a place in kReadOrder; a size larger than the number of rows would
// add zeroed slots without a compile error.
constexpr std::array<BlobSlot, 19> kBlobs = {{
    {Section::boot, &Package::boot, StampRule::none, true},
    {Section::radarMute, &Package::radarMute, StampRule::firstWord, false},
    {Section::voice, &Package::voice, StampRule::secondWord, false},
    {Section::gpsData, &Package::gpsData, StampRule::descrambledFirst, true},
    {Section::tarnloCopy, &Package::tarnloCopy, StampRule::none, false},
    {Section::voiceAlt, &Package::voiceAlt, StampRule::secondWord, false},
    {Section::voiceB, &Package::voiceB, StampRule::secondWord, false},
    {Section::voiceBAlt, &Package::voiceBAlt, StampRule::secondWord, false},
    {Section::voiceC, &Package::voiceC, StampRule::secondWord, false},
    {Section::voiceCAlt, &Package::voiceCAlt, StampRule::secondWord, false},
    {Section::gpsDataFlat, &Package::gpsDataFlat, StampRule::descrambledFirst, true},
    {Section::display1, &Package::display1, StampRule::descrambledDisplay, true},
    {Section::voiceBankAlt, &Package::voiceBankAlt, StampRule::firstWord, false},
    {Section::gpsData2, &Package::gpsData2, StampRule::versionedFirst, false},
    {Section::voiceBank, &Package::voiceBank, StampRule::firstWord, false},
    {Section::tarnloCopy2, &Package::tarnloCopy2, StampRule::none, false},
    {Section::display2, &Package::display2, StampRule::firstWord, false},
    {Section::display3, &Package::display3, StampRule::descrambledDisplay, true},
    {Section::display4, &Package::display4, StampRule::firstWord, false},
}};

// The order in which the sections are read.
constexpr std::array<Section, zef::package::kSectionCount> kReadOrder = {
    Section::boot,        Section::program,     Section::radarMute,    Section::gpsData,
    Section::voice,       Section::voiceAlt,    Section::tarnloCopy,   Section::tarnloCopy2,
    Section::display1,    Section::display3,    Section::display2,     Section::display4,
    Section::regionGps,   Section::voiceB,      Section::voiceBAlt,    Section::voiceC,
    Section::voiceCAlt,   Section::gpsDataFlat, Section::voiceBankAlt, Section::voiceBank,
    Section::gpsData2,    Section::regionGps2,  Section::soundList,    Section::countryGps,
    Section::countryGps2, Section::pointList,
};

// A null result tells the caller that the section has its own parsed type.
const BlobSlot* blobSlot(Section section) {
  for (const auto& s : kBlobs)
    if (s.section == section) return &s;
  return nullptr;
}

// Section numbers start at 1 and the loaded flags at 0, so section 1 uses flag 0.
std::size_t loadedAt(Section s) { return static_cast<std::size_t>(ZEF_Section_number(s) - 1); }

// Works on a copy because descrambling is in place and the blob must keep its stored form. Data
// shorter than a block is filled up with zeros before it is descrambled, so only words inside the
// real data mean anything.
std::array<std::uint8_t, kRollBlockSize> descrambledHead(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kRollBlockSize> head{};
  std::memcpy(head.data(), data.data(), std::min<std::size_t>(data.size(), head.size()));
  ZEF_RollState roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, head);
  return head;
}

// Expects bytes that are already deciphered. Scrambling is a separate layer, which two of the
// rules undo for the head alone.
PackageStamp blobStamp(std::span<const std::uint8_t> data, StampRule rule) {
  switch (rule) {
    case StampRule::none:
      return {};
    case StampRule::firstWord:
      return ZEF_Package_stamp(le32(data, 0));
    case StampRule::secondWord:
      return ZEF_Package_stamp(le32(data, 4));
    case StampRule::descrambledFirst:
      return ZEF_Package_stamp(le32(descrambledHead(data), 0));
    case StampRule::descrambledDisplay: {
      const auto head = descrambledHead(data);
      const std::uint32_t first = le32(head, 0);
      // Head words 0x12345678, 1700000000 give the stamp 1700000000; a head that starts with
      // 1700000000 gives the same stamp directly.
      return ZEF_Package_stamp(first == kDisplayMarker ? le32(head, 4) : first);
    }
    case StampRule::versionedFirst:
      return ZEF_Package_stamp(ZEF_PointFormat_stamp(data));
  }
  return {};
}

// Data and loaded flag are reset together, so a section marked as not loaded has no leftovers of
// an earlier or failed parse.
void clearSection(Package& p, Section s) {
  if (const BlobSlot* slot = blobSlot(s)) {
    p.*(slot->member) = PackageBlob{};
  } else if (s == Section::program) {
    p.program = ProgramDirectory{};
  } else if (s == Section::regionGps) {
    p.regionGps = RegionGps{};
  } else if (s == Section::regionGps2) {
    p.regionGps2 = RegionGps{};
  } else if (s == Section::soundList) {
    p.soundList = SoundList{};
  } else if (s == Section::countryGps) {
    p.countryGps = CountryGps{};
  } else if (s == Section::countryGps2) {
    p.countryGps2 = CountryGps{};
  } else if (s == Section::pointList) {
    p.pointList = PointList{};
  }
  p.loaded[loadedAt(s)] = false;
}

// Parses the (deciphered) bytes of a section into the package.
bool parseSection(Package& p, Section s, ZEF_Buffer&& bytes, bool enciphered) {
  if (const BlobSlot* slot = blobSlot(s)) {
    PackageBlob& blob = p.*(slot->member);
    // The stamp must be taken before the buffer is moved into the blob below.
    blob.stamp = blobStamp(bytes, slot->stamp);
    blob.storedScrambled = slot->storedScrambled;
    blob.data = std::move(bytes);
    // A blob's content is not judged here, so once read it counts as loaded whatever it holds.
    return true;
  }
  switch (s) {
    case Section::program:
      // The program, sound list and point list parsers do not receive ownership of the buffer,
      // which is gone once loadSection is done. Their results must not point into it, unlike the
      // region and country parsers, which are given the buffer itself.
      return ZEF_ProgramDirectory_parse(bytes, &p.program);
    case Section::regionGps:
      return ZEF_RegionGps_parse1(std::move(bytes), &p.regionGps);
    case Section::regionGps2:
      return ZEF_RegionGps_parse2(std::move(bytes), enciphered, &p.regionGps2);
    case Section::soundList:
      return ZEF_SoundList_parse(bytes, &p.soundList);
    case Section::countryGps:
      return ZEF_CountryGps_parse(std::move(bytes), &p.countryGps);
    case Section::countryGps2:
      return ZEF_CountryGps_parse(std::move(bytes), &p.countryGps2);
    case Section::pointList:
      return ZEF_PointList_parse(bytes, &p.pointList);
    default:
      return false;
  }
}

// A summary reads a structured section's first bytes, which hold the headers
// of a usual package's entries, and more only when its header asks for it.
constexpr std::uint64_t kSummaryFirstRead = 4096;

// The first `want` bytes of section n (all of it when it is shorter),
// deciphered where the section is: whole TEA blocks, so that they come out
// as the same bytes of the whole deciphered section would.
bool readHead(const Package& p, ZEF_Stream* stream, std::uint32_t streamSize, int n,
              std::uint64_t want, ZEF_Buffer* out) {
  const std::uint32_t size = p.trailer.locatorSize(n);
  want = std::min<std::uint64_t>((want + kTeaBlockSize - 1) / kTeaBlockSize * kTeaBlockSize, size);
  if (!ZEF_Section_read(stream, streamSize, p.trailer.locatorOffset(n),
                        static_cast<std::uint32_t>(want), out))
    return false;
  if (ZEF_Trailer_sectionEnciphered(&p.trailer, n)) ZEF_Cipher_teaDecipher(*out);
  return true;
}

// The heads a structured section's report needs: a first read, then as much
// more as its header says the entry headers take.
template <typename HeadsSize>
bool readHeads(const Package& p, ZEF_Stream* stream, std::uint32_t streamSize, int n,
               HeadsSize headsSize, ZEF_Buffer* out) {
  if (!readHead(p, stream, streamSize, n, kSummaryFirstRead, out)) return false;
  const std::uint64_t need = headsSize(out->span());
  return need <= out->size() || readHead(p, stream, streamSize, n, need, out);
}

// A summary's section (true when it loads); sections whose report needs all
// their bytes (the program directory, the sound list) are not summarised.
std::optional<bool> summarize(Package& p, ZEF_Stream* stream, std::uint32_t streamSize, Section s) {
  const int n = ZEF_Section_number(s);
  const std::uint32_t size = p.trailer.locatorSize(n);
  ZEF_Buffer head;
  if (const BlobSlot* slot = blobSlot(s)) {
    if (!readHead(p, stream, streamSize, n, kRollBlockSize, &head)) return false;
    PackageBlob& blob = p.*(slot->member);
    blob.stamp = blobStamp(head, slot->stamp);
    blob.storedScrambled = slot->storedScrambled;
    return true;
  }
  switch (s) {
    case Section::regionGps:
    case Section::regionGps2: {
      const int format = s == Section::regionGps ? 1 : 2;
      const auto headsSize = [format](std::span<const std::uint8_t> first) {
        return ZEF_RegionGps_headsSize(first, format);
      };
      return readHeads(p, stream, streamSize, n, headsSize, &head) &&
             ZEF_RegionGps_parseHeads(head.span(), size, format,
                                      format == 1 ? &p.regionGps : &p.regionGps2);
    }
    case Section::countryGps:
    case Section::countryGps2: {
      const auto headsSize = [](std::span<const std::uint8_t> first) {
        return ZEF_CountryGps_headsSize(first);
      };
      return readHeads(p, stream, streamSize, n, headsSize, &head) &&
             ZEF_CountryGps_parseHeads(head.span(), size,
                                       s == Section::countryGps ? &p.countryGps : &p.countryGps2);
    }
    case Section::pointList:
      return readHead(p, stream, streamSize, n, PointList::Header::kSize, &head) &&
             ZEF_PointList_parseHeader(head.span(), size, &p.pointList);
    default:
      return std::nullopt;
  }
}

void loadSection(Package& p, ZEF_Stream* stream, std::uint32_t streamSize, Section s) {
  const int n = ZEF_Section_number(s);
  clearSection(p, s);
  const std::uint32_t size = p.trailer.locatorSize(n);
  if (size == 0 || !ZEF_Trailer_sectionEnabled(&p.trailer, n)) return;
  try {
    if (p.depth == ZEF_PackageDepth::summary) {
      if (const std::optional<bool> loaded = summarize(p, stream, streamSize, s)) {
        if (*loaded)
          p.loaded[loadedAt(s)] = true;
        else
          clearSection(p, s);
        return;
      }
    }
    ZEF_Buffer bytes;
    if (!ZEF_Section_read(stream, streamSize, p.trailer.locatorOffset(n), size, &bytes)) return;
    const bool enciphered = ZEF_Trailer_sectionEnciphered(&p.trailer, n);
    if (enciphered) ZEF_Cipher_teaDecipher(bytes);
    if (parseSection(p, s, std::move(bytes), ZEF_Trailer_isEnciphered(&p.trailer))) {
      p.loaded[loadedAt(s)] = true;
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  clearSection(p, s);
}

std::string locatorFailure(const std::vector<ZEF_LocatorFault>& faults) {
  // Needs at least one fault. The first is given in full and the rest only as a number: three
  // faults end in "(and 2 more)".
  std::string text =
      "not a usable package: " + ZEF_Locator_name(faults.front().n) + ": " + faults.front().reason;
  if (faults.size() > 1) text += " (and " + std::to_string(faults.size() - 1) + " more)";
  return text;
}

}  // namespace

void ZEF_PackageFree::operator()(Package* package) const { ZEF_Package_free(package); }

ZEF_Result<void> ZEF_Package_sizeFits(std::uint64_t size) {
  if (size == 0) return ZEF_Failure{"is empty, not a package"};
  // The messages start with a verb because the caller puts the file name in front, as
  // ZEF_Package_load does.
  if (size > kZEF_PackageMaxFileSize) {
    return ZEF_Failure{"is " + std::to_string(size) +
                       " bytes, more than a package can hold (at most " +
                       std::to_string(kZEF_PackageMaxFileSize) + ")"};
  }
  return {};
}

ZEF_Result<PackagePtr> ZEF_Package_read(ZEF_Stream* stream, std::uint64_t streamSize,
                                        ZEF_PackageDepth depth) {
  if (!stream) return ZEF_Failure{"cannot be read"};
  if (auto fits = ZEF_Package_sizeFits(streamSize); !fits) return ZEF_Failure{fits.error()};
  PackagePtr p(new (std::nothrow) Package);
  if (!p) return ZEF_Failure{"cannot be read: out of memory"};
  p->depth = depth;
  p->clientBlock.fill(0xFF);
  if (ZEF_Package_readTrailer(stream, &p->trailer, p->clientBlock.data()) != 1)
    return ZEF_Failure{"not a package (no valid trailer)"};
  if (const auto faults = ZEF_Locators_faults(p->trailer, streamSize); !faults.empty())
    return ZEF_Failure{locatorFailure(faults)};
  const auto size = static_cast<std::uint32_t>(streamSize);
  for (Section s : kReadOrder) loadSection(*p, stream, size, s);
  return p;
}

ZEF_Result<PackagePtr> ZEF_Package_open(const std::filesystem::path& path) {
  auto file = ZEF_InputFile_open(path);
  if (!file) return ZEF_Failure{file.error()};
  // Sized in 64 bits: a file past 4 GiB must not pass for its size modulo 2^32.
  if (auto fits = ZEF_Package_sizeFits(file->size); !fits) return ZEF_Failure{fits.error()};
  return ZEF_Package_read(file->stream.get(), file->size);
}

PackagePtr ZEF_Package_load(const std::filesystem::path& path) {
  auto package = ZEF_Package_open(path);
  if (!package) {
    // The reason ends up in the log, as the caller gets only a null pointer. Callers that need the
    // text use ZEF_Package_open.
    ZEF_LOG("%s: %s", path.string().c_str(), package.error().c_str());
    return nullptr;
  }
  return std::move(*package);
}

PackagePtr ZEF_Package_loadStream(ZEF_Stream* stream, std::uint32_t streamSize) {
  auto package = ZEF_Package_read(stream, streamSize);
  // Drops the reason without logging it.
  return package ? std::move(*package) : nullptr;
}

PackagePtr ZEF_Package_loadMemory(std::span<const std::uint8_t> bytes) {
  ZEF_StreamPtr stream(ZEF_Section_openSpanStream(bytes));
  if (!stream) return nullptr;
  return ZEF_Package_loadStream(stream.get(), static_cast<std::uint32_t>(bytes.size()));
}

void ZEF_Package_clear(Package* package) {
  if (!package) return;
  for (const auto& s : zef::package::kSections) clearSection(*package, s.id());
  package->clientBlock.fill(0);
  package->trailer = PackageTrailer{};
}

void ZEF_Package_free(Package* package) {
  if (!package) return;
  ZEF_Package_clear(package);
  delete package;
}

const ProgramEntry* ZEF_Package_findProgram(const Package* package, ZEF_Platform platform,
                                            std::uint32_t modelCode) {
  if (!package) return nullptr;
  // Both HID layouts read as the upper one; profiles store the platform as a word.
  auto normal = [](std::uint32_t p) {
    // Platforms 0 and 1 both become 1, while 2, 3 and unknown values stay as they are. Both sides
    // of a comparison must go through this.
    return p < ZEF_Platform_code(ZEF_Platform::disk) ? ZEF_Platform_code(ZEF_Platform::hidUpper)
                                                     : p;
  };
  const std::uint32_t wanted = normal(ZEF_Platform_code(platform));
  const auto& entries = package->program.entries;
  if (entries.empty()) return nullptr;
  // A single program is matched by platform alone; its model code is not compared.
  if (entries.size() == 1) return normal(entries[0].platform()) == wanted ? &entries[0] : nullptr;
  // Among several programs only the model can decide, and 0 means the device gave none.
  if (modelCode == 0) return nullptr;
  static const std::uint32_t kRq17 = ZEF_Program_modelCode("RQ17");
  static const std::uint32_t kRq18 = ZEF_Program_modelCode("RQ18");
  for (const ProgramEntry& e : entries) {
    if (normal(e.platform()) != wanted) continue;
    // An RQ17 device also takes an RQ18 program, but not the other way round. The first entry that
    // fits is returned, so the order in the package matters.
    if (e.modelCode() == modelCode || (modelCode == kRq17 && e.modelCode() == kRq18)) return &e;
  }
  return nullptr;
}

PackageSectionState ZEF_Package_sectionState(const Package* package, int n) {
  PackageSectionState s;
  // The range test must precede the cast and the use of n as an index into the loaded flags.
  if (!package || n < 1 || n > zef::package::kSectionCount) return s;
  const auto section = static_cast<Section>(n);
  s.loaded = package->loaded[loadedAt(section)];
  // A section that is not loaded reports the default stamp, whatever its locator says.
  if (!s.loaded) return s;
  if (const BlobSlot* slot = blobSlot(section)) {
    const PackageBlob& blob = package->*(slot->member);
    s.storedScrambled = blob.storedScrambled;
    s.stamp = blob.stamp;
    return s;
  }
  // The program directory and the sound list report no stamp and keep the default. None of the
  // sections handled here is reported as scrambled.
  switch (section) {
    case Section::regionGps:
      s.stamp = package->regionGps.stamp;
      break;
    case Section::regionGps2:
      s.stamp = package->regionGps2.stamp;
      break;
    case Section::countryGps:
      s.stamp = package->countryGps.stamp;
      break;
    case Section::countryGps2:
      s.stamp = package->countryGps2.stamp;
      break;
    case Section::pointList:
      s.stamp = package->pointList.stamp;
      break;
    default:
      break;
  }
  return s;
}
