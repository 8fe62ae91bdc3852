// The province map's costs: decoding a window-sized map (956 x 790) in the
// forms a map is likely to come in, and drawing it stretched over the
// dialog's client area at the same size, at 1.5x and at half.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/draw.h"
#include "image/image.h"
#include "support/png_writer.h"

namespace {

constexpr std::uint32_t kWidth = 956;
constexpr std::uint32_t kHeight = 790;

std::vector<std::uint8_t> mapFile(int colorType, bool interlaced) {
  testsupport::PngPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  picture.colorType = colorType;
  picture.interlaced = interlaced;
  const int channels = testsupport::pngChannels(colorType);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i < 256; ++i)
      picture.palette.push_back(
          {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)});
  // Broad areas with some texture, as a map has: it compresses, but not to nothing.
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < channels; ++c)
        picture.samples.push_back(static_cast<std::uint16_t>(
            ((x / 40) * 31 + (y / 30) * 17 + c * 50 + (x ^ y) % 7) & 0xFF));
  return testsupport::makePng(picture);
}

void decode(benchmark::State& state, int colorType, bool interlaced) {
  const std::vector<std::uint8_t> file = mapFile(colorType, interlaced);
  for (auto _ : state) {
    ZEF_Image* image = ZEF_Image_loadMemory(file);
    benchmark::DoNotOptimize(image);
    ZEF_Image_release(image);
  }
  state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_DecodeRgb(benchmark::State& state) { decode(state, PNG_COLOR_TYPE_RGB, false); }
void BM_DecodeRgbInterlaced(benchmark::State& state) { decode(state, PNG_COLOR_TYPE_RGB, true); }
void BM_DecodeRgba(benchmark::State& state) { decode(state, PNG_COLOR_TYPE_RGB_ALPHA, false); }
void BM_DecodePalette(benchmark::State& state) { decode(state, PNG_COLOR_TYPE_PALETTE, false); }
BENCHMARK(BM_DecodeRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRgbInterlaced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePalette)->Unit(benchmark::kMillisecond);

// Arguments: the colour type, and the target size in percent of the map's.
void BM_Draw(benchmark::State& state) {
  ZEF_ImagePtr image(ZEF_Image_loadMemory(mapFile(static_cast<int>(state.range(0)), false)));
  const int width = static_cast<int>(kWidth * state.range(1) / 100);
  const int height = static_cast<int>(kHeight * state.range(1) / 100);
  std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
  ZEF_Canvas canvas{words.data(), width, height, width * 4};
  for (auto _ : state) {
    ZEF_Image_draw(image.get(), canvas, 0, 0, width, height);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_Draw)
    ->ArgsProduct({{PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE}, {50, 100, 150}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
