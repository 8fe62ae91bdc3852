#include "image/png_dib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The arithmetic below is libpng's (1.6, floating-point build), step for
// step, so that both systems make the same bitmap from the same file:
// fixed-point gammas in units of 1/100000, tables rounded with floor(x + .5).
namespace {

constexpr std::uint32_t kBackgroundGrey = 192;
constexpr std::int64_t kUnit = 100000;
constexpr std::int64_t kThreshold = 5000;  // a gamma within 5% of 1 is none
constexpr unsigned kMaxGamma8Bits = 11;    // 16-bit tables with 8-bit output: 11 bits

std::int64_t reciprocal(std::int64_t a) {
  return static_cast<std::int64_t>(std::floor(1E10 / a + .5));
}

std::int64_t reciprocal2(std::int64_t a, std::int64_t b) {
  double r = 1E15 / a;
  r /= b;
  return static_cast<std::int64_t>(std::floor(r + .5));
}

std::int64_t product2(std::int64_t a, std::int64_t b) {
  double r = a * 1E-5;
  r *= b;
  return static_cast<std::int64_t>(std::floor(r + .5));
}

bool significant(std::int64_t gamma) {
  return gamma < kUnit - kThreshold || gamma > kUnit + kThreshold;
}

std::uint32_t correct8(std::uint32_t value, std::int64_t gamma) {
  if (value == 0 || value >= 255) return value & 0xFF;
  return static_cast<std::uint32_t>(std::floor(255 * std::pow(value / 255., gamma * .00001) + .5));
}

std::uint32_t correct16(std::uint32_t value, std::int64_t gamma) {
  if (value == 0 || value >= 65535) return value;
  return static_cast<std::uint32_t>(
      std::floor(65535 * std::pow(value / 65535., gamma * .00001) + .5));
}

std::vector<std::uint8_t> table8(std::int64_t gamma) {
  std::vector<std::uint8_t> t(256);
  for (std::uint32_t i = 0; i < 256; ++i)
    t[i] = static_cast<std::uint8_t>(significant(gamma) ? correct8(i, gamma) : i);
  return t;
}

// A 16-bit table over values >> shift.
std::vector<std::uint16_t> table16(unsigned shift, std::int64_t gamma) {
  const std::uint32_t max = (1u << (16 - shift)) - 1;
  const double fmax = 1. / max;
  std::vector<std::uint16_t> t(max + 1);
  for (std::uint32_t ig = 0; ig <= max; ++ig) {
    if (significant(gamma))
      t[ig] =
          static_cast<std::uint16_t>(std::floor(65535. * std::pow(ig * fmax, gamma * .00001) + .5));
    else
      t[ig] =
          static_cast<std::uint16_t>(shift != 0 ? (ig * 65535u + (1u << (15 - shift))) / max : ig);
  }
  return t;
}

// 16-bit values to the 8-bit value they show as, times 257.
std::vector<std::uint16_t> table16to8(unsigned shift, std::int64_t gamma) {
  const std::uint32_t max = (1u << (16 - shift)) - 1;
  std::vector<std::uint16_t> t(max + 1, 65535);
  std::uint32_t last = 0;
  for (std::uint32_t i = 0; i < 255; ++i) {
    const std::uint32_t out = i * 257;
    std::uint32_t bound = correct16(out + 128, gamma);
    bound = (bound * max + 32768) / 65535 + 1;
    while (last < bound && last <= max) t[last++] = static_cast<std::uint16_t>(out);
  }
  return t;
}

// libpng's compositing rounding (png_composite, png_composite_16).
std::uint32_t composite8(std::uint32_t value, std::uint32_t alpha, std::uint32_t background) {
  const std::uint32_t t = value * alpha + background * (255 - alpha) + 128;
  return ((t + (t >> 8)) >> 8) & 0xFF;
}

std::uint32_t composite16(std::uint32_t value, std::uint32_t alpha, std::uint32_t background) {
  const std::uint32_t t = value * alpha + background * (65535 - alpha) + 32768;
  return ((t + (t >> 16)) >> 16) & 0xFFFF;
}

// The bits per pixel of the bitmap, as the libpng path chooses them.
int bitsFor(const ZEF_PngInfo& info) {
  const int pixelDepth = info.pixelDepth();
  return pixelDepth == 16 ? 8 : pixelDepth <= 16 ? pixelDepth : 24;
}

// Whether libpng composites at all: the libpng path asks for it below
// 32-bit pixels, and libpng drops it when nothing is transparent.
bool compositedBy(const ZEF_PngInfo& info) {
  if (info.pixelDepth() == 32) return false;
  if (info.colorType == kZEF_PngPalette)
    return std::any_of(info.paletteAlpha.begin(), info.paletteAlpha.end(),
                       [](std::uint8_t a) { return a != 255; });
  return (info.colorType & 4) || info.transparent;
}

}  // namespace

ZEF_PngDib::ZEF_PngDib(const ZEF_PngInfo& info) : info_(info) {
  composited_ = compositedBy(info);
  const int depth = info.bitDepth;
  // The file's bKGD, else grey 192 given for the output: at 16 bits 192 x
  // 257, below 8 bits of grey the nearest value the depth has.
  const bool fromFile = info.background.has_value();
  if (fromFile) {
    background_ = *info.background;
  } else {
    std::uint16_t grey = kBackgroundGrey;
    if (depth == 16) {
      grey = static_cast<std::uint16_t>(kBackgroundGrey * 257);
    } else if (info.colorType == kZEF_PngGrey && depth < 8) {
      const std::uint32_t max = (1u << depth) - 1;
      grey = static_cast<std::uint16_t>((kBackgroundGrey * max + 127) / 255);
    }
    background_.grey = background_.red = background_.green = background_.blue = grey;
  }
  linearBackground_ = background_;

  // With no screen gamma asked for, libpng takes the screen's as the
  // file's inverse: nothing changes but compositing, which it does in
  // linear light whenever the file's gamma is not 1.
  const std::int64_t fileGamma = info.gamma != 0 ? info.gamma : kUnit;
  const std::int64_t screenGamma = info.gamma != 0 ? reciprocal(fileGamma) : kUnit;
  gamma_ = composited_ && (significant(fileGamma) || significant(screenGamma));
  if (!gamma_) return;

  const std::int64_t fileToScreen = reciprocal2(fileGamma, screenGamma);
  if (depth <= 8) {
    table_ = table8(fileToScreen);
    toLinear_ = table8(reciprocal(fileGamma));
    fromLinear_ = table8(reciprocal(screenGamma));
  } else {
    unsigned shift = (info.significantBits > 0 && info.significantBits < 16)
                         ? static_cast<unsigned>(16 - info.significantBits)
                         : 0;
    shift = std::clamp(shift, 16 - kMaxGamma8Bits, 8u);
    shift_ = shift;
    table16_ = table16to8(shift, product2(fileGamma, screenGamma));
    toLinear16_ = table16(shift, reciprocal(fileGamma));
    fromLinear16_ = table16(shift, reciprocal(screenGamma));
  }

  // The background in linear light, and (a file's bKGD) on the screen.
  const std::int64_t toOne = fromFile ? reciprocal(fileGamma) : screenGamma;
  const std::int64_t toScreen = fromFile ? fileToScreen : kUnit;
  const auto correct = [depth](std::uint32_t v, std::int64_t g) {
    return static_cast<std::uint16_t>(depth == 8 ? correct8(v, g) : correct16(v, g));
  };
  if (info.colorType == kZEF_PngPalette) {
    // The palette is composited in 8 bits: a file's bKGD through the tables.
    for (std::uint16_t* c : {&background_.red, &background_.green, &background_.blue}) {
      const std::uint32_t v = *c & 0xFF;
      std::uint16_t* linear = c == &background_.red     ? &linearBackground_.red
                              : c == &background_.green ? &linearBackground_.green
                                                        : &linearBackground_.blue;
      if (fromFile) {
        *linear = toLinear_[v];
        *c = table_[v];
      } else {
        *linear = static_cast<std::uint16_t>(significant(toOne) ? correct8(v, toOne) : v);
      }
    }
    return;
  }
  for (auto [c, linear] : {std::pair{&background_.grey, &linearBackground_.grey},
                           std::pair{&background_.red, &linearBackground_.red},
                           std::pair{&background_.green, &linearBackground_.green},
                           std::pair{&background_.blue, &linearBackground_.blue}}) {
    if (significant(toOne)) *linear = correct(*c, toOne);
    if (significant(toScreen)) *c = correct(*c, toScreen);
  }
}

// A pixel that nothing covers, as libpng hands it on: through the file-to-
// screen table when compositing goes through the tables.
// (Below 16 bits that table is the identity: with the screen's gamma the
// file's inverse, file to screen is 1.)
std::uint32_t ZEF_PngDib::opaque(std::uint32_t value) const {
  if (!gamma_ || info_.bitDepth < 8) return value;
  return info_.bitDepth == 16 ? table16_[value >> shift_] : table_[value & 0xFF];
}

std::uint32_t ZEF_PngDib::overOne(std::uint32_t value, std::uint32_t alpha,
                                  std::uint32_t background, std::uint32_t linearBackground) const {
  const bool wide = info_.bitDepth == 16;
  if (alpha == (wide ? 65535u : 255u)) return opaque(value);
  if (alpha == 0) return background;
  if (!gamma_)
    return wide ? composite16(value, alpha, background) : composite8(value, alpha, background);
  if (wide) {
    const std::uint32_t v = composite16(toLinear16_[value >> shift_], alpha, linearBackground);
    return fromLinear16_[v >> shift_];
  }
  return fromLinear_[composite8(toLinear_[value & 0xFF], alpha, linearBackground)];
}

int ZEF_PngDib::create(ZEF_Image* image) const {
  if (!ZEF_Image_create(image, static_cast<int>(info_.width), static_cast<int>(info_.height),
                        bitsFor(info_)))
    return 0;
  const std::span<std::uint8_t> palette = ZEF_Image_palette(image);
  const std::uint32_t colors = ZEF_Image_colorsUsed(image);
  if (colors == 0) return 1;
  if (info_.colorType == kZEF_PngPalette) {
    const std::size_t n = std::min<std::size_t>(info_.palette.size(), colors);
    for (std::size_t i = 0; i < n; ++i) {
      ZEF_PngColor c = info_.palette[i];
      if (composited_ && i < info_.paletteAlpha.size() && info_.paletteAlpha[i] != 255) {
        const std::uint32_t a = info_.paletteAlpha[i];
        c.red = static_cast<std::uint8_t>(
            overOne(c.red, a, background_.red & 0xFF, linearBackground_.red & 0xFF));
        c.green = static_cast<std::uint8_t>(
            overOne(c.green, a, background_.green & 0xFF, linearBackground_.green & 0xFF));
        c.blue = static_cast<std::uint8_t>(
            overOne(c.blue, a, background_.blue & 0xFF, linearBackground_.blue & 0xFF));
      } else if (gamma_) {
        c = {table_[c.red], table_[c.green], table_[c.blue]};
      }
      palette[4 * i] = c.blue;
      palette[4 * i + 1] = c.green;
      palette[4 * i + 2] = c.red;
    }
  } else if (info_.bitDepth == 2) {
    for (std::uint32_t i = 0; i < 4; ++i)
      std::memset(palette.data() + 4 * i, static_cast<int>(85 * i), 3);
  } else {
    const std::uint32_t step = 255 / (colors - 1);
    for (std::uint32_t i = 0; i < colors; ++i)
      std::memset(palette.data() + 4 * i, static_cast<int>(i * step), 3);
  }
  return 1;
}

void ZEF_PngDib::storeRow(ZEF_Image* image, std::uint32_t y,
                          std::span<const std::uint16_t> samples) const {
  const ZEF_PngInfo& info = info_;
  const auto channels = static_cast<std::size_t>(info.channels());
  if (!image || y >= info.height || samples.size() < info.width * channels) return;
  const std::span<std::uint8_t> row =
      ZEF_Image_storedRow(image, static_cast<int>(info.height - 1 - y));
  if (row.empty()) return;
  const int bits = ZEF_Image_bitsPerPixel(image);
  const bool wide = info.bitDepth == 16;
  // 16-bit samples keep their high byte, after any compositing.
  const auto to8 = [wide](std::uint32_t v) { return static_cast<std::uint8_t>(wide ? v >> 8 : v); };
  std::fill(row.begin(), row.end(), std::uint8_t{0});

  for (std::uint32_t x = 0; x < info.width; ++x) {
    const std::uint16_t* s = samples.data() + x * channels;
    if (bits == 24) {
      std::uint32_t r = 0, g = 0, b = 0;
      if (info.colorType == kZEF_PngGreyAlpha) {
        r = g = b = s[0];  // 32-bit pixels only: alpha dropped
      } else if (info.colorType == kZEF_PngRgba && composited_) {
        r = overOne(s[0], s[3], background_.red, linearBackground_.red);
        g = overOne(s[1], s[3], background_.green, linearBackground_.green);
        b = overOne(s[2], s[3], background_.blue, linearBackground_.blue);
      } else if (composited_ && s[0] == info.transparent->red && s[1] == info.transparent->green &&
                 s[2] == info.transparent->blue) {
        r = background_.red;
        g = background_.green;
        b = background_.blue;
      } else if (composited_) {
        r = opaque(s[0]);
        g = opaque(s[1]);
        b = opaque(s[2]);
      } else {
        r = s[0];
        g = s[1];
        b = s[2];
      }
      row[3 * x] = to8(b);
      row[3 * x + 1] = to8(g);
      row[3 * x + 2] = to8(r);
      continue;
    }
    std::uint32_t v = s[0];
    if (info.colorType == kZEF_PngGreyAlpha) {
      v = overOne(v, s[1], background_.grey, linearBackground_.grey);
    } else if (info.colorType == kZEF_PngGrey && composited_) {
      v = v == info.transparent->grey ? background_.grey : opaque(v);
    }
    const std::uint8_t value = to8(v);
    switch (bits) {
      case 8:
        row[x] = value;
        break;
      case 4:
        row[x / 2] =
            static_cast<std::uint8_t>(row[x / 2] | ((value & 0x0F) << (x % 2 == 0 ? 4 : 0)));
        break;
      case 1:
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | ((value & 1) << (7 - x % 8)));
        break;
      default:
        break;
    }
  }
}
