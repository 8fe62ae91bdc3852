// The loaded package: a kpx file turned into its 26 sections, the program
// directory of device profiles, the region and country point data, the
// sound list and the point list. A Package is built once by ZEF_Package_load
// and read-only afterwards; the matching and the device writers take their
// data from it.
//
// Ownership: the package owns every byte it holds, in std::vector buffers;
// nothing points into the file or into another section.
//
// Forms kept:
// - TEA-enciphered sections (when the trailer says so) are kept deciphered.
// - `boot`, `gpsData`, `gpsDataFlat`, `display1` and `display3` are kept
//   rolling-XOR scrambled as stored (their blob's storedScrambled is set), and
//   so are the program images.
// - Region data format 1 is kept descrambled, format 2 deciphered per entry;
//   both hold raw records that the point code decodes.
// - A section that is absent or could not be read is empty (no bytes, no
//   entries, no stamp) and its `loaded` flag is false; the others are not
//   affected.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "package/country_gps.h"
#include "package/device_records.h"
#include "package/package_blob.h"
#include "package/point_list.h"
#include "package/program_directory.h"
#include "package/region_gps.h"
#include "package/section_table.h"
#include "package/sound_list.h"
#include "package/trailer.h"
#include "zef_common/result.h"

// How far a read prepares the sections.
enum class ZEF_PackageDepth {
  // Every section read whole, deciphered and parsed: what the check and the
  // writers take.
  full,
  // What a report shows, for a fraction of the work: each section's stamp
  // and whether it loads (the same verdict as a full read), the device
  // profiles, the region and country entries with their names and record
  // counts, the sounds, the point list's header. Blob bytes, region and
  // country records and decoded points are not kept, so only the heads that
  // carry stamps and entry headers are read and deciphered. Never checked or
  // written to a device.
  summary,
};

struct Package {
  // How the package was read; only a full read is data to write.
  ZEF_PackageDepth depth = ZEF_PackageDepth::full;

  // From the trailer; its first 4 bytes are the brand code.
  std::array<std::uint8_t, kClientBlockSize> clientBlock{};

  PackageBlob boot;  // no stamp
  ProgramDirectory program;
  PackageBlob radarMute;
  PackageBlob gpsData;
  PackageBlob voice;
  PackageBlob voiceAlt;
  PackageBlob voiceC;
  PackageBlob voiceCAlt;
  PackageBlob voiceB;  // loaded and kept; nothing writes them
  PackageBlob voiceBAlt;
  PackageBlob tarnloCopy;   // no stamp; for the HID platforms
  PackageBlob tarnloCopy2;  // no stamp; for the disk platform
  PackageBlob display1;
  PackageBlob display3;
  PackageBlob display2;
  PackageBlob display4;
  RegionGps regionGps;  // format 1
  PackageBlob gpsDataFlat;
  PackageBlob voiceBankAlt;
  PackageBlob voiceBank;
  PackageBlob gpsData2;
  RegionGps regionGps2;  // format 2
  SoundList soundList;
  CountryGps countryGps;
  CountryGps countryGps2;
  PointList pointList;

  // What the load found: the normalised trailer and, per locator (index
  // n - 1), whether that section was read and parsed.
  PackageTrailer trailer;
  std::array<bool, zef::package::kSectionCount> loaded{};
};

struct ZEF_PackageFree {
  void operator()(Package* package) const;
};
using PackagePtr = std::unique_ptr<Package, ZEF_PackageFree>;

// The largest package file taken: stream positions are signed 32-bit, so
// the trailer and sections of a larger file would lie out of reach.
inline constexpr std::uint64_t kZEF_PackageMaxFileSize = 0x7FFFFFFF;

// Done, or why a file of `size` bytes cannot be a package: it is empty, or
// larger than kZEF_PackageMaxFileSize.
[[nodiscard]] ZEF_Result<void> ZEF_Package_sizeFits(std::uint64_t size);

// The package in a file, or why there is none, as a phrase that follows the
// file's name: the path is not a readable regular file (a FIFO or a device
// is refused without waiting on it), the file is larger than a package can
// be, it has no valid trailer, or a locator of a section the load reads does
// not lie wholly before the trailer. Memory running out is a failure too. A
// section whose contents do not parse does not fail the load: it is empty.
ZEF_Result<PackagePtr> ZEF_Package_open(const std::filesystem::path& path);
// The same from a seekable stream of `streamSize` bytes (the stream stays
// the caller's), read to the depth asked for.
ZEF_Result<PackagePtr> ZEF_Package_read(ZEF_Stream* stream, std::uint64_t streamSize,
                                        ZEF_PackageDepth depth = ZEF_PackageDepth::full);

// ZEF_Package_open without the reason (it goes to the log): null when there
// is no package.
PackagePtr ZEF_Package_load(const std::filesystem::path& path);
// The same from bytes in memory (the caller keeps them; nothing points into
// them afterwards).
PackagePtr ZEF_Package_loadMemory(std::span<const std::uint8_t> bytes);
// The same from any seekable stream of known size (a file or a memory stream
// positioned at its end); the stream stays the caller's.
PackagePtr ZEF_Package_loadStream(ZEF_Stream* stream, std::uint32_t streamSize);

// Releases everything (ZEF_Package_clear, then the package). Null is ignored.
void ZEF_Package_free(Package* package);
// Empties every section and zeroes the client block and the trailer.
void ZEF_Package_clear(Package* package);

// The device profile for a platform and a model code: platforms below 2 count
// as 1; a package with one profile matches any model code of its platform;
// otherwise the first profile of the platform with the model code, where a
// device of model "RQ17" also takes a profile coded "RQ18". Null when none.
const ProgramEntry* ZEF_Package_findProgram(const Package* package, ZEF_Platform platform,
                                            std::uint32_t modelCode);

// What one section looks like after the load, for reports.
struct PackageSectionState {
  bool loaded = false;
  bool storedScrambled = false;
  PackageStamp stamp;  // present only for loaded sections that carry one
};
// Locator n (1..26); an empty state for any other n or a null package.
PackageSectionState ZEF_Package_sectionState(const Package* package, int n);
inline PackageSectionState ZEF_Package_sectionState(const Package* package,
                                                    zef::package::Section s) {
  return ZEF_Package_sectionState(package, ZEF_Section_number(s));
}
