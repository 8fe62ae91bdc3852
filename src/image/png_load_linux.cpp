// PNG decoding with libpng into the image object (the Linux side; the
// Windows side, png_load_win32.cpp, makes the same bitmap through WIC and
// png_dib.cpp). libpng reports errors by
// longjmp, so the decoding steps are plain C: no object with a destructor
// lives in a frame the jump can cross, and everything they allocate hangs
// off PngJob, which the caller frees whichever way the steps end.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "tarnlo_settings.h"
#include "zef_common/log.h"
#include "zef_common/stream.h"

namespace {

// Ancillary chunks (text, profiles) larger than this are skipped: a map needs none.
constexpr png_alloc_size_t kChunkMax = 1024 * 1024;
constexpr std::uint8_t kBackgroundGrey = 192;

struct PngSource {
  ZEF_Stream* stream = nullptr;  // a file, or else the memory below
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

struct PngJob {
  PngSource source;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ZEF_Image* image = nullptr;   // the caller's
  std::uint8_t* row = nullptr;  // std::calloc, freed by the caller
  char error[200] = {};
};

void setError(PngJob* job, const char* text) {
  std::snprintf(job->error, sizeof job->error, "%s", text);
}

void onError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  setError(job, message ? message : "libpng error");
  png_longjmp(png, 1);
}

// A hostile file could raise thousands; the load's outcome says what matters.
void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, png_size_t wanted) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  std::size_t got = 0;
  if (source->stream) {
    while (got < wanted) {
      const std::size_t chunk = std::min<std::size_t>(wanted - got, 1u << 30);
      const std::int32_t n =
          ZEF_Stream_read(source->stream, out + got, static_cast<std::int32_t>(chunk));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  } else {
    got = std::min(wanted, source->size - source->position);
    if (got > 0) std::memcpy(out, source->data + source->position, got);
    source->position += got;
  }
  if (got < wanted) png_error(png, "Read Error");
}

// 2-bit pixels to 4-bit ones in place, from the end backwards: output byte k
// takes pixels 2k and 2k+1, which sit in input byte k/2, already read when
// byte k is written.
void widenTwoToFour(std::uint8_t* row, std::uint32_t width) {
  const std::uint32_t outBytes = (width + 1) / 2;
  for (std::uint32_t k = outBytes; k-- > 0;) {
    std::uint8_t pair = 0;
    for (std::uint32_t half = 0; half < 2; ++half) {
      const std::uint32_t x = 2 * k + half;
      if (x >= width) break;
      const std::uint8_t value = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
      pair = static_cast<std::uint8_t>(pair | (value << (half == 0 ? 4 : 0)));
    }
    row[k] = pair;
  }
}

void fillPalette(PngJob* job, int bitDepth) {
  std::uint8_t* palette = ZEF_Image_palette(job->image).data();
  const std::uint32_t colors = ZEF_Image_colorsUsed(job->image);
  if (colors == 0) return;
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(job->png, job->info, &entries, &count) && entries) {
    const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), colors);
    for (std::uint32_t i = 0; i < n; ++i) {
      palette[4 * i] = entries[i].blue;
      palette[4 * i + 1] = entries[i].green;
      palette[4 * i + 2] = entries[i].red;
    }
  } else if (bitDepth == 2) {
    for (std::uint32_t i = 0; i < 4; ++i) std::memset(palette + 4 * i, static_cast<int>(85 * i), 3);
  } else {
    const std::uint32_t step = 255 / (colors - 1);
    for (std::uint32_t i = 0; i < colors; ++i)
      std::memset(palette + 4 * i, static_cast<int>(i * step), 3);
  }
}

// The decoding itself; any libpng error jumps out of it. Returns 1, or 0
// with job->error set for a refusal of its own.
int decodeSteps(PngJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, &job->source, readData);
  png_set_chunk_malloc_max(png, kChunkMax);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  const int pixelDepth = bitDepth * png_get_channels(png, info);
  // Refused here, before libpng sizes its rows or the bitmap is made.
  if (!ZEF_Image_sizeAllowed(width, height)) {
    std::snprintf(job->error, sizeof job->error,
                  "the picture claims %lu x %lu pixels, more than this build takes",
                  static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    return 0;
  }

  if (pixelDepth != 32) {
    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(png, info, &fileBackground) && fileBackground) {
      png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    } else {
      png_color_16 grey{};
      grey.red = grey.green = grey.blue = grey.gray = kBackgroundGrey;
      // Unexpanded, the grey is taken at the file's depth: below 8 bits 192
      // does not fit a pixel, and libpng would smear it over the neighbours.
      if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        const unsigned max = (1u << bitDepth) - 1;
        grey.gray = static_cast<png_uint_16>((kBackgroundGrey * max + 127) / 255);
      }
      png_set_background(png, &grey, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
  }
  if (bitDepth == 16) png_set_strip_16(png);

  const int bitsPerPixel = pixelDepth == 16 ? 8 : pixelDepth <= 16 ? pixelDepth : 24;
  if (!ZEF_Image_create(job->image, static_cast<int>(width), static_cast<int>(height),
                        bitsPerPixel)) {
    setError(job, "no memory for the bitmap");
    return 0;
  }

  // Four bytes a pixel arrive; the bitmap keeps the three colour bytes.
  const bool fourBytes = colorType == PNG_COLOR_TYPE_RGB_ALPHA ||
                         (colorType == PNG_COLOR_TYPE_GRAY_ALPHA && pixelDepth == 32);
  if (fourBytes) {
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png);
      png_set_expand(png);
    }
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  if (colorType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // After the update, so a palette composited against the background shows so.
  fillPalette(job, bitDepth);

  // The rows libpng will hand over must be what the bitmap's rows expect;
  // anything else would be copied as the wrong pixels.
  const int outDepth = png_get_bit_depth(png, info) * png_get_channels(png, info);
  const int expectedDepth = fourBytes ? 32 : bitDepth == 2 ? 2 : bitsPerPixel;
  if (outDepth != expectedDepth) {
    std::snprintf(job->error, sizeof job->error,
                  "libpng delivers %d-bit pixels where %d-bit ones were asked for", outDepth,
                  expectedDepth);
    return 0;
  }

  // Room for whatever libpng says a row holds, for the stored row copied in
  // and out, and for the widened 2-bit row.
  const std::size_t rowBytes = static_cast<std::size_t>(job->image->rowBytes);
  std::size_t bufferSize = static_cast<std::size_t>((pixelDepth + 7) / 8) * width + 10;
  bufferSize = std::max<std::size_t>(bufferSize, png_get_rowbytes(png, info));
  bufferSize = std::max(bufferSize, rowBytes);
  if (fourBytes)
    bufferSize = std::max<std::size_t>(bufferSize, 4 * static_cast<std::size_t>(width));
  job->row = static_cast<std::uint8_t*>(std::calloc(bufferSize, 1));
  if (!job->row) {
    setError(job, "no memory for the row buffer");
    return 0;
  }

  std::uint8_t* row = job->row;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 j = 0; j < height; ++j) {
      std::uint8_t* stored = job->image->pixels + (height - 1 - j) * rowBytes;
      if (fourBytes) {
        // Later passes add their pixels to what the earlier ones left.
        if (pass > 0)
          for (png_uint_32 x = 0; x < width; ++x) std::memcpy(row + 4 * x, stored + 3 * x, 3);
        png_read_row(png, row, nullptr);
        for (png_uint_32 x = 0; x < width; ++x) std::memcpy(stored + 3 * x, row + 4 * x, 3);
      } else {
        if (pass > 0) std::memcpy(row, stored, rowBytes);
        png_read_row(png, row, nullptr);
        if (bitDepth == 2 && pass == passes - 1) widenTwoToFour(row, width);
        std::memcpy(stored, row, rowBytes);
      }
    }
  }
  png_read_end(png, nullptr);
  return 1;
}

// The one place that catches libpng's jump; nothing here needs unwinding.
int decode(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return 0;
  return decodeSteps(job);
}

ZEF_Image* decodeFrom(const PngSource& source) {
  ZEF_ImagePtr image(ZEF_Image_new());
  if (!image) return nullptr;
  PngJob job;
  job.source = source;
  job.image = image.get();
  int ok = 0;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (job.png && job.info) {
    ok = decode(&job);
  } else {
    setError(&job, "no memory for libpng");
  }
  if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  std::free(job.row);
  if (!ok) {
    ZEF_LOG("the PNG picture could not be decoded: %s", job.error);
    return nullptr;
  }
  return image.release();
}

}  // namespace

ZEF_Image* ZEF_Image_loadMemory(std::span<const std::uint8_t> bytes) {
  PngSource source;
  source.data = bytes.data();
  source.size = bytes.size();
  return decodeFrom(source);
}

ZEF_Image* ZEF_Image_load(const std::filesystem::path& path) {
  ZEF_StreamPtr file(ZEF_Stream_openFile(path, ZEF_STREAM_READ));
  if (!file || !file->handle) return nullptr;
  PngSource source;
  source.stream = file.get();
  return decodeFrom(source);
}
