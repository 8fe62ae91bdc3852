/*
 * Walks the chunks of a PNG held in memory and gathers what is needed to build its bitmap, without
 * decompressing any pixel. ZEF_Png_readInfo checks each chunk's framing and CRC, then hands the
 * data to the reader for that name. The readers fill one ZEF_PngInfo and share one Seen, through
 * which they enforce chunk order and drop repeats. A bad header, a bad palette that the picture
 * needs or broken framing ends the walk with a failure; an unusable optional chunk adds nothing to
 * the info.
 */
#include "image/png_info.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "image/image.h"
#include "zef_common/bytes.h"

namespace {

using zef::bytes::loadBe16;
using zef::bytes::loadBe32;

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest length or side PNG allows, 2^31 - 1, so accepted sides also fit a signed 32-bit int.
constexpr std::uint32_t kMaxChunk = 0x7FFFFFFF;

ZEF_Failure failure(std::string text) { return ZEF_Failure{std::move(text)}; }

// Later code shifts by the depth (1 << bitDepth) and picks tables by it, so no other value may get
// past this check.
bool depthAllowed(int colorType, int depth) {
  switch (colorType) {
    case kZEF_PngGrey:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kZEF_PngPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kZEF_PngRgb:
    case kZEF_PngGreyAlpha:
    case kZEF_PngRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Compares plain ASCII ranges, since std::isalpha would follow the locale.
bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Fields are stored before they are checked; on a failure the caller returns at once and the
// half-filled info is dropped.
ZEF_Result<void> readHeader(std::span<const std::uint8_t> data, ZEF_PngInfo& info) {
  if (data.size() != 13) return failure("has a header (IHDR) of the wrong length");
  info.width = loadBe32(data.data());
  info.height = loadBe32(data.data() + 4);
  info.bitDepth = data[8];
  info.colorType = data[9];
  if (info.width == 0 || info.height == 0 || info.width > kMaxChunk || info.height > kMaxChunk)
    return failure("has a header with no valid size");
  if (!depthAllowed(info.colorType, info.bitDepth))
    return failure("has a header with a colour type and bit depth PNG does not have");
  if (data[10] != 0 || data[11] != 0 || data[12] > 1)
    return failure("has a header with an unknown compression, filter or interlace method");
  info.interlaced = data[12] == 1;
  char text[120];
  // Both sides have at most ten digits by now, so the message takes under 80 characters and fits
  // the buffer.
  if (!ZEF_Image_sizeAllowed(info.width, info.height)) {
    std::snprintf(text, sizeof text,
                  "the picture claims %lu x %lu pixels, more than this build takes",
                  static_cast<unsigned long>(info.width), static_cast<unsigned long>(info.height));
    return failure(text);
  }
  return {};
}

// Which chunks have been seen, and kept, for the order PNG gives them.
struct Seen {
  // Set for a PLTE of any colour type, even one whose entries are ignored, because its place still
  // decides which gamma chunks count.
  bool palette = false;
  // This flag, background and significantBits are set only once a chunk is kept, so a rejected one
  // does not block a valid one after it.
  bool transparency = false;
  bool background = false;
  bool imageData = false;
  bool significantBits = false;
  // Colour space, as libpng keeps it: a gAMA taken, an sRGB taken, and a
  // gamma found invalid or repeated, after which no gamma chunk counts.
  bool gamma = false;
  bool srgb = false;
  bool colorSpaceInvalid = false;
};

// gAMA, sRGB and sBIT come before the palette and the image data; libpng
// leaves out the misplaced, the repeated and the invalid ones.
bool beforePalette(const Seen& seen) { return !seen.palette && !seen.imageData; }

void readGamma(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  if (!beforePalette(seen) || data.size() != 4) return;
  const std::uint32_t gamma = loadBe32(data.data());
  // A second gAMA lands here even when it equals the first: the value already stored stays, and
  // later gAMA and sRGB chunks are ignored. Refusing 0 also keeps the division below defined, and
  // 0 in info.gamma free to mean that there is none.
  if (gamma < 16 || gamma > 625000000 || seen.gamma) {
    seen.colorSpaceInvalid = true;
    return;
  }
  if (seen.colorSpaceInvalid) return;
  // After an sRGB a gAMA counts only when it agrees with sRGB's within 5%.
  if (seen.srgb) {
    // A gAMA of 45000 gives 1.01 and replaces the sRGB value; one of 100000 gives 0.45 and is
    // dropped.
    const double ratio = 45455.0 / gamma;
    if (ratio < 0.95 || ratio > 1.05) return;
  }
  seen.gamma = true;
  info.gamma = gamma;
}

void readSrgb(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  if (!beforePalette(seen) || data.size() != 1 || seen.colorSpaceInvalid || seen.srgb ||
      data[0] > 3)
    return;
  seen.srgb = true;
  // Replaces the value of an earlier gAMA, however far apart the two are.
  info.gamma = 45455;
}

void readSignificantBits(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  if (!beforePalette(seen) || seen.significantBits) return;
  const bool color = info.colorType & 2;
  // One byte for each colour channel, plus one for alpha. Palette pictures count as colour, since
  // their entries are red, green and blue.
  const std::size_t wanted = (color ? 3u : 1u) + ((info.colorType & 4) ? 1u : 0u);
  if (data.size() != wanted) return;
  // Palette entries have 8 bits a channel whatever the depth of the indices.
  const int most = info.colorType == kZEF_PngPalette ? 8 : info.bitDepth;
  for (const std::uint8_t b : data)
    if (b == 0 || b > most) return;
  int bits = 0;
  // The largest colour channel counts and alpha is left out: 10, 12, 10, 16 in a 16-bit RGBA
  // picture gives 12. ZEF_PngDib sizes its 16-bit gamma tables by this.
  for (std::size_t i = 0; i < (color ? 3u : 1u); ++i) bits = std::max<int>(bits, data[i]);
  seen.significantBits = true;
  info.significantBits = bits;
}

ZEF_Result<void> readPalette(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  const bool needed = info.colorType == kZEF_PngPalette;
  if (seen.palette || seen.imageData) {
    if (needed) return failure("has its palette (PLTE) twice or after the image data");
    return {};
  }
  seen.palette = true;
  // A grey picture's palette is ignored; an RGB picture's is only a
  // suggestion, but a tRNS before it no longer counts (libpng cancels it).
  if (info.colorType == kZEF_PngRgb) info.transparent.reset();
  if (!needed) return {};
  if (data.empty() || data.size() % 3 != 0 || data.size() > 3 * 256)
    return failure("has a palette (PLTE) of an invalid length");
  std::size_t entries = data.size() / 3;
  // Entries that no index can reach are dropped: at 4 bits a palette of 20 keeps its first 16.
  entries = std::min<std::size_t>(entries, std::size_t{1} << info.bitDepth);
  info.palette.resize(entries);
  for (std::size_t i = 0; i < entries; ++i)
    info.palette[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2]};
  return {};
}

// Reads 6 bytes for colour and 2 for grey, so callers check the length first. A grey value is
// copied to all four fields, and so can be read as a colour too.
ZEF_PngSample sampleAt(const std::uint8_t* p, int colorType) {
  ZEF_PngSample s;
  if (colorType & 2) {
    s.red = loadBe16(p);
    s.green = loadBe16(p + 2);
    s.blue = loadBe16(p + 4);
  } else {
    s.grey = s.red = s.green = s.blue = loadBe16(p);
  }
  return s;
}

// Invalid or misplaced transparency is left out, as libpng leaves it out.
void readTransparency(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  if (seen.transparency || seen.imageData) return;
  switch (info.colorType) {
    case kZEF_PngPalette:
      // The alphas pair with palette entries by position, so the palette must come first. Fewer
      // alphas than entries are fine: ZEF_PngDib treats the rest as opaque.
      if (!seen.palette || data.empty() || data.size() > info.palette.size()) return;
      info.paletteAlpha.assign(data.begin(), data.end());
      break;
    case kZEF_PngGrey:
    case kZEF_PngRgb:
      if (data.size() != (info.colorType == kZEF_PngRgb ? 6u : 2u)) return;
      info.transparent = sampleAt(data.data(), info.colorType);
      break;
    default:
      return;  // a picture with its own alpha takes none
  }
  seen.transparency = true;
}

void readBackground(std::span<const std::uint8_t> data, ZEF_PngInfo& info, Seen& seen) {
  if (seen.background || seen.imageData) return;
  if (info.colorType == kZEF_PngPalette) {
    // The chunk holds a palette index, which is resolved to its colour here and so needs the
    // palette already read.
    if (!seen.palette || data.size() != 1 || data[0] >= info.palette.size()) return;
    seen.background = true;
    const ZEF_PngColor& c = info.palette[data[0]];
    ZEF_PngSample s;
    s.red = c.red;
    s.green = c.green;
    s.blue = c.blue;
    info.background = s;
    info.backgroundIndex = data[0];
    return;
  }
  const bool color = info.colorType & 2;
  if (data.size() != (color ? 6u : 2u)) return;
  // At 8 bits or fewer a value must fit the depth.
  if (info.bitDepth <= 8) {
    // Values take two bytes: at 4 bits grey 15 (0, 15) is kept, while 16 is dropped.
    if (!color && (data[0] != 0 || data[1] >= (1u << info.bitDepth))) return;
    if (color && (data[0] != 0 || data[2] != 0 || data[4] != 0)) return;
  }
  seen.background = true;
  info.background = sampleAt(data.data(), info.colorType);
}

}  // namespace

int ZEF_PngInfo::channels() const {
  switch (colorType) {
    case kZEF_PngRgb:
      return 3;
    case kZEF_PngGreyAlpha:
      return 2;
    case kZEF_PngRgba:
      return 4;
    default:
      // Grey has one sample a pixel, and so has a palette picture: the index.
      return 1;
  }
}

ZEF_Result<ZEF_PngInfo> ZEF_Png_readInfo(std::span<const std::uint8_t> file) {
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, 8) != 0)
    return failure("is not a PNG picture (no signature)");
  ZEF_PngInfo info;
  Seen seen;
  bool header = false;
  std::size_t at = sizeof kSignature;
  for (;;) {
    // An empty chunk takes 12 bytes: length, name and CRC. The position never passes the file's
    // end, so the subtraction cannot wrap.
    if (file.size() - at < 12) return failure("stops before its end (no IEND)");
    const std::uint32_t length = loadBe32(file.data() + at);
    const std::uint8_t* type = file.data() + at + 4;
    if (length > kMaxChunk || !isLetter(type[0]) || !isLetter(type[1]) || !isLetter(type[2]) ||
        !isLetter(type[3]))
      return failure("has a damaged chunk (no valid length or name)");
    // Compared with what remains instead of added to the position, so a huge length cannot
    // overflow.
    if (file.size() - at - 12 < length) return failure("stops before its end (no IEND)");
    const std::span<const std::uint8_t> data = file.subspan(at + 8, length);
    const std::string_view name(reinterpret_cast<const char*>(type), 4);
    // In PNG a capital first letter marks a chunk that a reader may not skip.
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    // The CRC covers the name and the data, but not the length.
    const uLong crc = crc32(crc32(0, type, 4), data.data(), length);
    const bool intact = crc == loadBe32(file.data() + at + 8 + length);
    // Moved on before the checks, so that skipping a damaged chunk continues at the next one.
    at += 12 + std::size_t{length};

    // From here on the readers can rely on a valid colour type and depth.
    if (!header && name != "IHDR") return failure("does not begin with its header (IHDR)");
    if (!intact) {
      if (critical) return failure("has a damaged " + std::string(name) + " chunk (bad CRC)");
      continue;  // a damaged ancillary chunk is skipped
    }
    if (name == "IHDR") {
      if (header) return failure("has its header (IHDR) twice");
      header = true;
      if (ZEF_Result<void> ok = readHeader(data, info); !ok) return ZEF_Failure{ok.error()};
    } else if (name == "PLTE") {
      if (ZEF_Result<void> ok = readPalette(data, info, seen); !ok) return ZEF_Failure{ok.error()};
    } else if (name == "IDAT") {
      if (info.colorType == kZEF_PngPalette && !seen.palette)
        return failure("has no palette (PLTE) before its image data");
      // The compressed data is not looked at; the flag closes the door on chunks that must come
      // before it.
      seen.imageData = true;
    } else if (name == "IEND") {
      if (!seen.imageData) return failure("has no image data (IDAT)");
      // The sole successful way out; bytes after IEND are ignored.
      return info;
    } else if (name == "tRNS") {
      readTransparency(data, info, seen);
    } else if (name == "bKGD") {
      readBackground(data, info, seen);
    } else if (name == "gAMA") {
      readGamma(data, info, seen);
    } else if (name == "sRGB") {
      readSrgb(data, info, seen);
    } else if (name == "sBIT") {
      readSignificantBits(data, info, seen);
    } else if (critical) {
      return failure("has a critical chunk this program does not know (" + std::string(name) + ")");
    }
  }
}
