// Fuzzes the Windows side's way to the bitmap (the file's structure read by
// png_info, libpng's untransformed samples made a bitmap by png_dib, as WIC's
// samples are there) against the libpng path, on any bytes with their CRCs
// made right. Whatever both decode must be the same picture: the same header,
// the same palette and every pixel the same colour.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/check.h"
#include "common/png_crcs.h"
#include "image/dib_reader.h"
#include "image/image.h"
#include "image/png_dib.h"
#include "image/png_info.h"
#include "image/png_samples.h"
#include "zef_common/log.h"

using fuzz::check;

namespace {

// Large pictures only cost time: the arithmetic is the same per pixel.
constexpr std::uint64_t kMostPixels = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZEF_Log_setSink([](std::string_view, int, std::string_view, ZEF_LogLevel, std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file = fuzz::withRightCrcs(data, size);
  const ZEF_Result<ZEF_PngInfo> info = ZEF_Png_readInfo(file);
  if (!info || std::uint64_t{info->width} * info->height > kMostPixels) return 0;
  ZEF_ImagePtr libpng(ZEF_Image_loadMemory(file));
  if (!libpng) return 0;
  const auto rows = imagetest::pngSamples(file);
  if (rows.size() != info->height) return 0;
  ZEF_ImagePtr built(ZEF_Image_new());
  const ZEF_PngDib dib(*info);
  check(dib.create(built.get()) == 1);
  for (std::uint32_t y = 0; y < info->height; ++y) dib.storeRow(built.get(), y, rows[y]);

  const auto a = ZEF_Image_header(libpng.get());
  const auto b = ZEF_Image_header(built.get());
  check(std::vector<std::uint8_t>(a.begin(), a.end()) ==
        std::vector<std::uint8_t>(b.begin(), b.end()));
  const auto pa = ZEF_Image_palette(static_cast<const ZEF_Image*>(libpng.get()));
  const auto pb = ZEF_Image_palette(static_cast<const ZEF_Image*>(built.get()));
  check(std::vector<std::uint8_t>(pa.begin(), pa.end()) ==
        std::vector<std::uint8_t>(pb.begin(), pb.end()));
  const int width = ZEF_Image_width(built.get());
  const int height = ZEF_Image_height(built.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      check(imagetest::rgbAt(libpng.get(), x, y) == imagetest::rgbAt(built.get(), x, y));
  return 0;
}
