// The decoder of this system on the committed PNG fixtures (fixtures/, made
// by make_fixtures.cpp): every NAME.png decodes to NAME.dib.z, the bitmap
// the libpng path made of it, byte for byte (libpng on Linux, WIC on
// Windows); and the files that are no whole PNG, made from a fixture, fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/dib_reader.h"
#include "image/image.h"
#include "support/log_capture.h"
#include "zef_common/bytes.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TARNLO_IMAGE_FIXTURES);

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A zlib stream's bytes (the references are at most a few hundred KB).
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& packed) {
  std::vector<std::uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::vector<std::uint8_t> piece(64 * 1024);
  int status = Z_OK;
  while (status == Z_OK && out.size() < (64u << 20)) {
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), piece.begin(), piece.begin() + (piece.size() - z.avail_out));
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : std::vector<std::uint8_t>{};
}

std::vector<fs::path> fixtures() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kFixtures, ec))
    if (e.path().extension() == ".png") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Where two bitmaps first differ, in the terms of the bitmap.
std::string difference(const std::vector<std::uint8_t>& want,
                       const std::vector<std::uint8_t>& got) {
  if (want.size() != got.size())
    return "sizes " + std::to_string(want.size()) + " (reference) and " +
           std::to_string(got.size());
  const auto at = std::mismatch(want.begin(), want.end(), got.begin());
  if (at.first == want.end()) return "none";
  const std::size_t offset = static_cast<std::size_t>(at.first - want.begin());
  const std::size_t palette = 4 * zef::bytes::le32(want, kZEF_BmpClrUsed);
  const char* where = offset < kZEF_BmpHeaderSize             ? "header"
                      : offset < kZEF_BmpHeaderSize + palette ? "palette"
                                                              : "pixels";
  return std::string(where) + " byte " + std::to_string(offset) + ": reference " +
         std::to_string(*at.first) + ", decoded " + std::to_string(*at.second);
}

TEST(PngFixtures, EveryFixtureDecodesToItsReference) {
  const std::vector<fs::path> files = fixtures();
  ASSERT_GE(files.size(), 40u) << kFixtures;
  for (const fs::path& png : files) {
    SCOPED_TRACE(png.filename().string());
    fs::path reference = png;
    reference.replace_extension(".dib.z");
    const std::vector<std::uint8_t> want = inflated(bytesOf(reference));
    ASSERT_FALSE(want.empty()) << "no reference";
    ZEF_ImagePtr image(ZEF_Image_load(png));
    EXPECT_TRUE(image);
    if (!image) continue;
    EXPECT_TRUE(image->dib == want) << difference(want, image->dib);
    // From memory the same.
    ZEF_ImagePtr fromMemory(ZEF_Image_loadMemory(bytesOf(png)));
    EXPECT_TRUE(fromMemory && fromMemory->dib == image->dib);
  }
}

// A real picture made by another program: the icon, 8-bit RGBA with a bKGD.
TEST(PngFixtures, TheProgramsIconDecodesToItsReference) {
  const std::vector<std::uint8_t> want = inflated(bytesOf(kFixtures / "icon-256.dib.z"));
  ASSERT_FALSE(want.empty());
  ZEF_ImagePtr image(ZEF_Image_load(fs::path(TARNLO_IMAGE_ICON)));
  ASSERT_TRUE(image);
  EXPECT_EQ(ZEF_Image_width(image.get()), 256);
  EXPECT_TRUE(image->dib == want) << difference(want, image->dib);
}

TEST(PngFixtures, WhatTheBitmapsHold) {
  // 2-bit grey: a 4-bit bitmap with the four greys first in its palette.
  ZEF_ImagePtr grey(ZEF_Image_load(kFixtures / "grey2.png"));
  ASSERT_TRUE(grey);
  EXPECT_EQ(ZEF_Image_bitsPerPixel(grey.get()), 4);
  const auto palette = ZEF_Image_palette(grey.get());
  EXPECT_EQ(
      std::vector<std::uint8_t>(palette.begin(), palette.begin() + 16),
      (std::vector<std::uint8_t>{0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0}));
  // Interlaced or not, the same bitmap.
  for (const char* name : {"grey1", "palette2", "rgb16", "grey-alpha8", "rgba8", "rgba16"}) {
    SCOPED_TRACE(name);
    ZEF_ImagePtr plain(ZEF_Image_load(kFixtures / (std::string(name) + ".png")));
    ZEF_ImagePtr adam7(ZEF_Image_load(kFixtures / (std::string(name) + "-adam7.png")));
    ASSERT_TRUE(plain && adam7);
    EXPECT_TRUE(plain->dib == adam7->dib);
  }
  // 8-bit RGBA keeps its colours whatever the alpha; 13 pixels of 24 bits in rows of 40 bytes.
  ZEF_ImagePtr rgba(ZEF_Image_load(kFixtures / "rgba8.png"));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(ZEF_Image_bitsPerPixel(rgba.get()), 24);
  EXPECT_EQ(rgba->rowBytes, 40);
}

TEST(PngFixtures, FilesThatAreNotWholePngsFail) {
  const std::vector<std::uint8_t> good = bytesOf(kFixtures / "rgb8.png");
  ASSERT_GT(good.size(), 60u);
  ASSERT_TRUE(ZEF_ImagePtr(ZEF_Image_loadMemory(good)));
  struct Bad {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Bad> bad;
  bad.push_back({"empty", {}});
  const std::string text = "this is a map, honestly";
  bad.push_back({"text", std::vector<std::uint8_t>(text.begin(), text.end())});
  bad.push_back({"a JPEG start", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0}});
  for (const std::size_t cut :
       {std::size_t{8}, std::size_t{33}, good.size() / 2, good.size() - 12, good.size() - 1})
    bad.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + cut)});
  {
    auto corrupt = good;
    corrupt[corrupt.size() - 20] ^= 0x40;  // inside the last IDAT: its CRC no longer matches
    bad.push_back({"a damaged IDAT", corrupt});
  }
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.name) + ", " + std::to_string(b.bytes.size()) + " bytes");
    EXPECT_EQ(ZEF_Image_loadMemory(b.bytes), nullptr);
  }
  EXPECT_EQ(ZEF_Image_load(kFixtures / "missing.png"), nullptr);
  EXPECT_EQ(ZEF_Image_load(kFixtures), nullptr);  // a folder
}

// IHDR is the first chunk: length 13 at byte 8, its data from byte 16, CRC at 29.
std::vector<std::uint8_t> withHeaderSize(std::vector<std::uint8_t> file, std::uint32_t width,
                                         std::uint32_t height) {
  zef::bytes::storeBe32(file.data() + 16, width);
  zef::bytes::storeBe32(file.data() + 20, height);
  const uLong crc = crc32(0, file.data() + 12, 17);
  zef::bytes::storeBe32(file.data() + 29, static_cast<std::uint32_t>(crc));
  return file;
}

TEST(PngFixtures, AHugeDeclaredSizeIsRefusedAtTheHeader) {
  const std::vector<std::uint8_t> tiny = bytesOf(kFixtures / "grey1.png");
  ASSERT_FALSE(tiny.empty());
  struct Claim {
    std::uint32_t width, height;
  };
  for (const Claim claim :
       {Claim{100000, 100000}, Claim{8192, 8192}, Claim{8193, 1}, Claim{1, 8193}}) {
    SCOPED_TRACE(std::to_string(claim.width) + " x " + std::to_string(claim.height));
    testsupport::LogCapture log;
    EXPECT_EQ(ZEF_Image_loadMemory(withHeaderSize(tiny, claim.width, claim.height)), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(claim.width) + " x " + std::to_string(claim.height) +
                            " pixels"),
              std::string::npos)
        << lines[0];
  }
  // Within the bounds the same trick gets past the header and fails on the data.
  testsupport::LogCapture log;
  EXPECT_EQ(ZEF_Image_loadMemory(withHeaderSize(tiny, 64, 64)), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("claims"), std::string::npos);
}

}  // namespace
