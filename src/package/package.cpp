#include "package/package.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "package/cipher.h"
#include "package/point_format.h"
#include "package/roll.h"
#include "package/section_reader.h"
#include "zef_common/bytes.h"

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

struct BlobSlot {
  int index;
  PackageBlob Package::*member;
  StampRule stamp;
  bool storedScrambled;
};

// Section numbers of the structured sections.
constexpr int kProgram = 2;
constexpr int kRegionGps = 8;
constexpr int kRegionGps2 = 18;
constexpr int kSoundList = 19;
constexpr int kCountryGps = 21;
constexpr int kCountryGps2 = 22;
constexpr int kPointList = 25;

constexpr std::array<BlobSlot, 19> kBlobs = {{
    {1, &Package::boot, StampRule::none, true},
    {3, &Package::radarMute, StampRule::firstWord, false},
    {4, &Package::voice, StampRule::secondWord, false},
    {5, &Package::gpsData, StampRule::descrambledFirst, true},
    {6, &Package::tarnloCopy, StampRule::none, false},
    {7, &Package::voiceAlt, StampRule::secondWord, false},
    {9, &Package::voiceB, StampRule::secondWord, false},
    {10, &Package::voiceBAlt, StampRule::secondWord, false},
    {11, &Package::voiceC, StampRule::secondWord, false},
    {12, &Package::voiceCAlt, StampRule::secondWord, false},
    {13, &Package::gpsDataFlat, StampRule::descrambledFirst, true},
    {14, &Package::display1, StampRule::descrambledDisplay, true},
    {15, &Package::voiceBankAlt, StampRule::firstWord, false},
    {16, &Package::gpsData2, StampRule::versionedFirst, false},
    {17, &Package::voiceBank, StampRule::firstWord, false},
    {20, &Package::tarnloCopy2, StampRule::none, false},
    {23, &Package::display2, StampRule::firstWord, false},
    {24, &Package::display3, StampRule::descrambledDisplay, true},
    {26, &Package::display4, StampRule::firstWord, false},
}};

// The order in which the sections are read.
constexpr std::array<int, zef::package::kSectionCount> kReadOrder = {
    1, 2, 3, 5, 4, 7, 6, 20, 14, 24, 23, 26, 8, 9, 10, 11, 12, 13, 15, 17, 16, 18, 19, 21, 22, 25};

const BlobSlot* blobSlot(int n) {
  for (const auto& s : kBlobs)
    if (s.index == n) return &s;
  return nullptr;
}

std::array<std::uint8_t, kRollBlockSize> descrambledHead(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, kRollBlockSize> head{};
  std::memcpy(head.data(), data.data(), std::min<std::size_t>(data.size(), head.size()));
  ZEF_RollState roll = ZEF_Roll_beginDescramble();
  ZEF_Roll_descramble(&roll, head);
  return head;
}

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
      return ZEF_Package_stamp(first == kDisplayMarker ? le32(head, 4) : first);
    }
    case StampRule::versionedFirst:
      return ZEF_Package_stamp(ZEF_PointFormat_stamp(data));
  }
  return {};
}

void clearSection(Package& p, int n) {
  if (const BlobSlot* slot = blobSlot(n)) {
    p.*(slot->member) = PackageBlob{};
  } else if (n == kProgram) {
    p.program = ProgramDirectory{};
  } else if (n == kRegionGps) {
    p.regionGps = RegionGps{};
  } else if (n == kRegionGps2) {
    p.regionGps2 = RegionGps{};
  } else if (n == kSoundList) {
    p.soundList = SoundList{};
  } else if (n == kCountryGps) {
    p.countryGps = CountryGps{};
  } else if (n == kCountryGps2) {
    p.countryGps2 = CountryGps{};
  } else if (n == kPointList) {
    p.pointList = PointList{};
  }
  p.loaded[static_cast<std::size_t>(n - 1)] = false;
}

// Parses the (deciphered) bytes of section n into the package.
bool parseSection(Package& p, int n, std::vector<std::uint8_t>&& bytes, bool enciphered) {
  if (const BlobSlot* slot = blobSlot(n)) {
    PackageBlob& blob = p.*(slot->member);
    blob.stamp = blobStamp(bytes, slot->stamp);
    blob.storedScrambled = slot->storedScrambled;
    blob.data = std::move(bytes);
    return true;
  }
  switch (n) {
    case kProgram:
      return ZEF_ProgramDirectory_parse(bytes, &p.program);
    case kRegionGps:
      return ZEF_RegionGps_parse1(bytes, &p.regionGps);
    case kRegionGps2:
      return ZEF_RegionGps_parse2(bytes, enciphered, &p.regionGps2);
    case kSoundList:
      return ZEF_SoundList_parse(bytes, &p.soundList);
    case kCountryGps:
      return ZEF_CountryGps_parse(bytes, &p.countryGps);
    case kCountryGps2:
      return ZEF_CountryGps_parse(bytes, &p.countryGps2);
    case kPointList:
      return ZEF_PointList_parse(bytes, &p.pointList);
    default:
      return false;
  }
}

void loadSection(Package& p, ZEF_Stream* stream, std::uint32_t streamSize, int n) {
  clearSection(p, n);
  const std::uint32_t size = p.trailer.locatorSize(n);
  if (size == 0 || !ZEF_Trailer_sectionEnabled(&p.trailer, n)) return;
  try {
    std::vector<std::uint8_t> bytes;
    if (!ZEF_Section_read(stream, streamSize, p.trailer.locatorOffset(n), size, &bytes)) return;
    const bool enciphered = ZEF_Trailer_sectionEnciphered(&p.trailer, n);
    if (enciphered) ZEF_Cipher_teaDecipher(bytes);
    if (parseSection(p, n, std::move(bytes), ZEF_Trailer_isEnciphered(&p.trailer))) {
      p.loaded[static_cast<std::size_t>(n - 1)] = true;
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  clearSection(p, n);
}

}  // namespace

void ZEF_PackageFree::operator()(Package* package) const { ZEF_Package_free(package); }

PackagePtr ZEF_Package_loadStream(ZEF_Stream* stream, std::uint32_t streamSize) {
  if (!stream) return nullptr;
  PackagePtr p(new (std::nothrow) Package);
  if (!p) return nullptr;
  p->clientBlock.fill(0xFF);
  if (ZEF_Package_readTrailer(stream, &p->trailer, p->clientBlock.data()) != 1) return nullptr;
  for (int n : kReadOrder) loadSection(*p, stream, streamSize, n);
  return p;
}

PackagePtr ZEF_Package_load(const std::filesystem::path& path) {
  ZEF_StreamPtr stream(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!stream) return nullptr;
  const std::int32_t size = ZEF_Stream_size(stream.get());
  if (size <= 0) return nullptr;
  return ZEF_Package_loadStream(stream.get(), static_cast<std::uint32_t>(size));
}

PackagePtr ZEF_Package_loadMemory(std::span<const std::uint8_t> bytes) {
  ZEF_StreamPtr stream(ZEF_Section_openSpanStream(bytes));
  if (!stream) return nullptr;
  return ZEF_Package_loadStream(stream.get(), static_cast<std::uint32_t>(bytes.size()));
}

void ZEF_Package_clear(Package* package) {
  if (!package) return;
  for (int n = 1; n <= zef::package::kSectionCount; ++n) clearSection(*package, n);
  package->clientBlock.fill(0);
  package->trailer = PackageTrailer{};
}

void ZEF_Package_free(Package* package) {
  if (!package) return;
  ZEF_Package_clear(package);
  delete package;
}

const ProgramEntry* ZEF_Package_findProgram(const Package* package, std::uint32_t platform,
                                            std::uint32_t modelCode) {
  if (!package) return nullptr;
  auto normal = [](std::uint32_t p) { return p < 2 ? 1u : p; };
  const std::uint32_t wanted = normal(platform);
  const auto& entries = package->program.entries;
  if (entries.empty()) return nullptr;
  if (entries.size() == 1) return normal(entries[0].platform()) == wanted ? &entries[0] : nullptr;
  if (modelCode == 0) return nullptr;
  static const std::uint32_t kRq17 = ZEF_Program_modelCode("RQ17");
  static const std::uint32_t kRq18 = ZEF_Program_modelCode("RQ18");
  for (const ProgramEntry& e : entries) {
    if (normal(e.platform()) != wanted) continue;
    if (e.modelCode() == modelCode || (modelCode == kRq17 && e.modelCode() == kRq18)) return &e;
  }
  return nullptr;
}

PackageSectionState ZEF_Package_sectionState(const Package* package, int n) {
  PackageSectionState s;
  if (!package || n < 1 || n > zef::package::kSectionCount) return s;
  s.loaded = package->loaded[static_cast<std::size_t>(n - 1)];
  if (!s.loaded) return s;
  if (const BlobSlot* slot = blobSlot(n)) {
    const PackageBlob& blob = package->*(slot->member);
    s.storedScrambled = blob.storedScrambled;
    s.stamp = blob.stamp;
    return s;
  }
  switch (n) {
    case kRegionGps:
      s.stamp = package->regionGps.stamp;
      break;
    case kRegionGps2:
      s.stamp = package->regionGps2.stamp;
      break;
    case kCountryGps:
      s.stamp = package->countryGps.stamp;
      break;
    case kCountryGps2:
      s.stamp = package->countryGps2.stamp;
      break;
    case kPointList:
      s.stamp = package->pointList.stamp;
      break;
    default:
      break;
  }
  return s;
}
