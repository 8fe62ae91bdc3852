// PNG decoding through WIC into the bitmap the libpng path makes. The file's
// structure is read first (png_info.h): a picture over the bounds, a cut or
// damaged file is refused before WIC sees a byte, and what the bitmap looks
// like (its depth, palette, transparency, background, gamma) is decided
// there. WIC inflates, unfilters and de-interlaces; the samples it hands over
// row by row, in whatever pixel format it chose, are taken back to the
// file's own values and become the bitmap through ZEF_PngDib, as libpng's
// would. No colour transform is asked for: frames are copied as decoded.
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <wincodec.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/png_dib.h"
#include "image/png_info.h"
#include "tarnlo_settings.h"
#include "zef_common/log.h"
#include "zef_common/result.h"
#include "zef_common/stream.h"

namespace {

template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the decoding; a thread that has it already (the
// window thread, single-threaded) keeps what it has.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// A pixel format WIC may hand a PNG over in: its bits per pixel, the bits
// of each channel, and where red, green, blue and alpha sit (-1: none;
// greys have their one channel at 0 for all three colours).
struct Layout {
  const GUID* format;
  int bits;
  int channelBits;
  bool indexed;
  int red, green, blue, alpha;
};

const Layout kLayouts[] = {
    {&GUID_WICPixelFormat1bppIndexed, 1, 1, true, 0, 0, 0, -1},
    {&GUID_WICPixelFormat2bppIndexed, 2, 2, true, 0, 0, 0, -1},
    {&GUID_WICPixelFormat4bppIndexed, 4, 4, true, 0, 0, 0, -1},
    {&GUID_WICPixelFormat8bppIndexed, 8, 8, true, 0, 0, 0, -1},
    {&GUID_WICPixelFormatBlackWhite, 1, 1, false, 0, 0, 0, -1},
    {&GUID_WICPixelFormat2bppGray, 2, 2, false, 0, 0, 0, -1},
    {&GUID_WICPixelFormat4bppGray, 4, 4, false, 0, 0, 0, -1},
    {&GUID_WICPixelFormat8bppGray, 8, 8, false, 0, 0, 0, -1},
    {&GUID_WICPixelFormat16bppGray, 16, 16, false, 0, 0, 0, -1},
    {&GUID_WICPixelFormat24bppBGR, 24, 8, false, 2, 1, 0, -1},
    {&GUID_WICPixelFormat24bppRGB, 24, 8, false, 0, 1, 2, -1},
    {&GUID_WICPixelFormat32bppBGR, 32, 8, false, 2, 1, 0, -1},
    {&GUID_WICPixelFormat32bppBGRA, 32, 8, false, 2, 1, 0, 3},
    {&GUID_WICPixelFormat32bppRGBA, 32, 8, false, 0, 1, 2, 3},
    {&GUID_WICPixelFormat48bppRGB, 48, 16, false, 0, 1, 2, -1},
    {&GUID_WICPixelFormat48bppBGR, 48, 16, false, 2, 1, 0, -1},
    {&GUID_WICPixelFormat64bppRGBA, 64, 16, false, 0, 1, 2, 3},
    {&GUID_WICPixelFormat64bppBGRA, 64, 16, false, 2, 1, 0, 3},
};

const Layout* layoutOf(const GUID& format) {
  for (const Layout& l : kLayouts)
    if (IsEqualGUID(*l.format, format)) return &l;
  return nullptr;
}

// Channel `at` of pixel x in a row of this layout (16-bit channels little-endian).
std::uint32_t channelOf(const Layout& l, const std::uint8_t* row, std::uint32_t x, int at) {
  if (l.channelBits < 8) {
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(l.bits);
    return (row[bit / 8] >> (8 - l.channelBits - bit % 8)) & ((1u << l.channelBits) - 1);
  }
  const std::size_t pixel = static_cast<std::size_t>(x) * static_cast<std::size_t>(l.bits / 8);
  if (l.channelBits == 8) return row[pixel + static_cast<std::size_t>(at)];
  const std::uint8_t* p = row + pixel + 2 * static_cast<std::size_t>(at);
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
}

// What WIC hands over, taken back to the file's own sample values: a value
// widened to more bits must be a whole multiple of the widening's factor. A
// grey picture may come as indexes into a palette of its greys (Wine hands
// over grey with tRNS so, its alpha in the palette): the greys count.
class Samples {
 public:
  Samples(const ZEF_PngInfo& info, const Layout& layout, std::vector<std::uint32_t> greys)
      : info_(info), layout_(layout), greys_(std::move(greys)) {}

  // Why this layout cannot give the file's samples; empty when it can.
  std::string problem() const {
    const bool palette = info_.colorType == kZEF_PngPalette;
    const bool greyIndexes = info_.colorType == kZEF_PngGrey && layout_.indexed &&
                             info_.bitDepth <= 8 && !greys_.empty();
    if (palette != layout_.indexed && !greyIndexes)
      return "WIC hands the picture over in another kind of pixel";
    if (!palette && !greyIndexes && layout_.channelBits < info_.bitDepth)
      return "WIC hands the picture over with fewer bits than it has";
    if ((info_.colorType & 4) && layout_.alpha < 0)
      return "WIC hands the picture over without its alpha";
    return {};
  }

  // Row of WIC's pixels into width x channels file samples; false when a
  // value does not go back to one of the file's.
  bool take(const std::uint8_t* row, std::vector<std::uint16_t>& out) const {
    const int channels = info_.channels();
    std::size_t n = 0;
    for (std::uint32_t x = 0; x < info_.width; ++x) {
      if (info_.colorType == kZEF_PngPalette) {
        out[n++] = static_cast<std::uint16_t>(channelOf(layout_, row, x, 0));
        continue;
      }
      if (layout_.indexed) {
        const std::uint32_t index = channelOf(layout_, row, x, 0);
        if (index >= greys_.size() || !back((greys_[index] >> 8) & 0xFF, 8, &out[n++]))
          return false;
        continue;
      }
      const int colour[3] = {layout_.red, layout_.green, layout_.blue};
      const int colours = (info_.colorType & 2) ? 3 : 1;
      for (int c = 0; c < colours; ++c)
        if (!back(channelOf(layout_, row, x, colours == 3 ? colour[c] : layout_.green),
                  layout_.channelBits, &out[n++]))
          return false;
      if (channels > colours &&
          !back(channelOf(layout_, row, x, layout_.alpha), layout_.channelBits, &out[n++]))
        return false;
    }
    return true;
  }

 private:
  bool back(std::uint32_t value, int from, std::uint16_t* sample) const {
    const int to = info_.bitDepth;
    if (from == to) {
      *sample = static_cast<std::uint16_t>(value);
      return true;
    }
    const std::uint32_t factor = ((1u << from) - 1) / ((1u << to) - 1);
    if (value % factor != 0) return false;
    *sample = static_cast<std::uint16_t>(value / factor);
    return true;
  }

  const ZEF_PngInfo& info_;
  const Layout& layout_;
  std::vector<std::uint32_t> greys_;  // WIC's palette (0xAARRGGBB) for a grey picture as indexes
};

// The palette WIC hands a frame over with; empty when it has none.
std::vector<std::uint32_t> paletteOf(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
  Com<IWICPalette> palette;
  UINT count = 0;
  if (FAILED(factory->CreatePalette(palette.out())) || FAILED(frame->CopyPalette(palette.get())) ||
      FAILED(palette->GetColorCount(&count)) || count == 0 || count > 256)
    return {};
  std::vector<std::uint32_t> colours(count);
  UINT got = 0;
  if (FAILED(palette->GetColors(count, colours.data(), &got))) return {};
  colours.resize(got);
  return colours;
}

ZEF_Result<void> decode(std::span<const std::uint8_t> file, ZEF_Image* image) {
  ZEF_Result<ZEF_PngInfo> read = ZEF_Png_readInfo(file);
  if (!read) return ZEF_Failure{read.error()};
  const ZEF_PngInfo& info = *read;
  if (file.size() > 0xFFFFFFFFu) return ZEF_Failure{"the file is too large for WIC"};

  ComScope com;
  if (!com.usable()) return ZEF_Failure{"COM cannot be used on this thread"};
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(factory.out()))))
    return ZEF_Failure{"WIC is not available"};
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()),
                                          static_cast<DWORD>(file.size()))) ||
      FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.out())))
    return ZEF_Failure{"WIC cannot decode it"};
  UINT width = 0, height = 0;
  GUID format{};
  if (FAILED(frame->GetSize(&width, &height)) || width != info.width || height != info.height)
    return ZEF_Failure{"WIC reads another size than its header gives"};
  if (FAILED(frame->GetPixelFormat(&format))) return ZEF_Failure{"WIC gives no pixel format"};
  const Layout* layout = layoutOf(format);
  if (!layout)
    return ZEF_Failure{"WIC hands the picture over in a pixel format this build does not take"};
  const Samples samples(info, *layout,
                        layout->indexed && info.colorType == kZEF_PngGrey
                            ? paletteOf(factory.get(), frame.get())
                            : std::vector<std::uint32_t>{});
  if (const std::string problem = samples.problem(); !problem.empty()) return ZEF_Failure{problem};

  const ZEF_PngDib dib(info);
  if (!dib.create(image)) return ZEF_Failure{"no memory for the bitmap"};
  // One row at a time, through one buffer of WIC's pixels and one of samples.
  const std::size_t stride =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(layout->bits) + 7) / 8;
  std::vector<std::uint8_t> row(stride);
  std::vector<std::uint16_t> values(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(info.channels()));
  for (UINT y = 0; y < height; ++y) {
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    if (FAILED(frame->CopyPixels(&rect, static_cast<UINT>(stride), static_cast<UINT>(stride),
                                 row.data())))
      return ZEF_Failure{"WIC cannot decode its image data"};
    if (!samples.take(row.data(), values))
      return ZEF_Failure{"WIC hands over values that are none of the file's"};
    dib.storeRow(image, y, values);
  }
  return {};
}

}  // namespace

ZEF_Image* ZEF_Image_loadMemory(std::span<const std::uint8_t> bytes) {
  ZEF_ImagePtr image(ZEF_Image_new());
  if (!image) return nullptr;
  ZEF_Result<void> decoded = ZEF_Failure{"no memory"};
  try {
    decoded = decode(bytes, image.get());
  } catch (const std::bad_alloc&) {
  }
  if (!decoded) {
    ZEF_LOG("the PNG picture could not be decoded: %s", decoded.error().c_str());
    return nullptr;
  }
  return image.release();
}

// WIC decodes from memory, so the file is read whole first: no larger than
// the largest map the program downloads.
ZEF_Image* ZEF_Image_load(const std::filesystem::path& path) {
  ZEF_StreamPtr file(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!file || !file->handle) return nullptr;
  const std::int32_t size = ZEF_Stream_size(file.get());
  if (size <= 0 || static_cast<std::uint32_t>(size) > zef_settings::kProvinceMapMaxBytes) {
    ZEF_LOG("the PNG picture could not be decoded: %s",
            size <= 0 ? "the file is empty or cannot be read"
                      : "the file is larger than the largest map this build takes");
    return nullptr;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (ZEF_Stream_read(file.get(), bytes.data(), size) != size) {
    ZEF_LOG("the PNG picture could not be decoded: %s", "Read Error");
    return nullptr;
  }
  return ZEF_Image_loadMemory(bytes);
}
