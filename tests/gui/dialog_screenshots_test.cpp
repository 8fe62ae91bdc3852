// Screenshots of the three dialogs for review, beside the main window's: the
// Settings dialog with the band list of the example (and one with more
// bands than two columns hold), the Province dialog with the sample
// package's regions over a generated map (and without a map), the data and
// sound dialog with three of the sample's countries and its two sounds.
// Written only when TARNLO_SCREENSHOTS_DIR names a folder (scripts/screenshots
// sets it); otherwise the cases skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/province_map.h"
#include "gui/dialog_views.h"
#include "package/package.h"
#include "package/region_estimate.h"
#include "support/band_example.h"
#include "support/png_writer.h"
#include "support/temp_dir.h"
#include "zef_common/bytes.h"

namespace {

std::filesystem::path screenshotFolder() {
  const char* folder = std::getenv("TARNLO_SCREENSHOTS_DIR");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// Runs the dialog, saves it once it shows, then closes it.
void shoot(const QString& dialogName, const std::string& file, const std::function<int()>& run) {
  bool saved = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (saved || dialog == nullptr || dialog->objectName() != dialogName || !dialog->isVisible()) {
      return;
    }
    saved = true;
    const std::filesystem::path path = screenshotFolder() / (file + ".png");
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path.string()), "PNG")) << path;
    std::printf("screenshot: %s\n", path.c_str());
    dialog->close();
  });
  timer.start();
  (void)run();
  EXPECT_TRUE(saved) << file;
}

PackagePtr samplePackage() {
#ifdef TARNLO_DEMO_KPX
  PackagePtr package = ZEF_Package_load(TARNLO_DEMO_KPX);
  EXPECT_TRUE(package) << TARNLO_DEMO_KPX;
  return package;
#else
  return nullptr;
#endif
}

// A made-up map, half the dialog's size (drawn stretched): sea, and a land
// mass with a darker coast.
std::vector<std::uint8_t> mapPng() {
  testsupport::PngPicture p;
  p.width = 478;
  p.height = 395;
  p.colorType = PNG_COLOR_TYPE_RGB;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const double dx = (static_cast<double>(x) - 250) / 210;
      const double dy = (static_cast<double>(y) - 200) / 150;
      const double d = dx * dx + dy * dy + 0.08 * std::sin(x / 9.0) * std::cos(y / 13.0);
      std::uint16_t r = 170, g = 205, b = 235;  // sea
      if (d < 0.94) r = 226, g = 214, b = 176;  // land
      if (d >= 0.94 && d < 1.0) r = 150, g = 130, b = 100;
      p.samples.insert(p.samples.end(), {r, g, b});
    }
  }
  return testsupport::makePng(p);
}

class DialogScreenshots : public testing::Test {
 protected:
  void SetUp() override {
    if (screenshotFolder().empty()) GTEST_SKIP() << "TARNLO_SCREENSHOTS_DIR is not set";
    std::filesystem::create_directories(screenshotFolder());
    owner.setWindowTitle("main");
    owner.resize(700, 340);
    owner.show();
  }
  QWidget owner;
};

ZEF_SettingsChoice bandExample() {
  ZEF_SettingsChoice c;
  c.version = 5;
  c.modelText = "RQ17";
  c.bootNumber = 1046;
  auto& b = c.block;
  testsupport::putExampleBands(b);
  b[24] = 0b101001;
  b[17] = 0x80;
  b[18] = 0x08;
  return c;
}

TEST_F(DialogScreenshots, Settings) {
  ZEF_SettingsChoice example = bandExample();
  shoot("settingsDialog", "dialog-settings",
        [&] { return ZEF_QtDialogs_runSettings(&owner, example); });

  // Every band with several entries and frequencies: 23 boxes, scrolling sideways.
  ZEF_SettingsChoice many = bandExample();
  many.block[19] = 4;
  many.block[20] = 3;
  many.block[21] = 4;
  many.block[22] = 6;
  many.block[23] = 1;
  many.block[44] = 2;
  many.block[40] = 3;
  for (std::size_t i = 6; i < 23; ++i) {
    zef::bytes::storeLe16(&many.block[115 + 4 * i], static_cast<std::uint16_t>(24000 + 125 * i));
    zef::bytes::storeLe16(&many.block[117 + 4 * i], static_cast<std::uint16_t>(24100 + 125 * i));
  }
  many.block[25] = 0xA5;
  shoot("settingsDialog", "dialog-settings-many-bands",
        [&] { return ZEF_QtDialogs_runSettings(&owner, many); });
}

TEST_F(DialogScreenshots, Province) {
  PackagePtr package = samplePackage();
  ASSERT_TRUE(package);
  ZEF_ProvinceChoice choice;
  choice.written = ZEF_PointSet_regionSizes(package.get(), true, nullptr);
  const std::vector<std::uint32_t> shares = ZEF_GpsChoice_shares(choice.written);
  std::copy_n(shares.begin(), std::min(shares.size(), choice.sizes.size()), choice.sizes.begin());
  choice.limit = 96 * 1024;
  choice.states[0] = choice.states[1] = choice.states[27] = 1;

  testsupport::TempDir dir;
  const auto png = mapPng();
  std::ofstream(dir / "privince_bg.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  ZEF_ProvinceMapConfig config;
  config.cacheFile = dir / "privince_bg.png";
  ZEF_ProvinceMap map(config);
  ASSERT_EQ(map.init(), ZEF_ProvinceMapStart::fromCache);
  choice.map = &map;
  shoot("provinceDialog", "dialog-province",
        [&] { return ZEF_QtDialogs_runProvince(&owner, choice); });
  choice.map = nullptr;
  shoot("provinceDialog", "dialog-province-no-map",
        [&] { return ZEF_QtDialogs_runProvince(&owner, choice); });

  // Sizes of a full package (up to five digits of K): the longest labels.
  ZEF_ProvinceChoice full;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    full.sizes[r] = static_cast<std::uint32_t>((r * 3779 % 12000 + 10000) * 1024);
  }
  full.limit = 64 * 1024 * 1024;
  full.states[4] = full.states[12] = 1;
  full.map = &map;
  shoot("provinceDialog", "dialog-province-full-sizes",
        [&] { return ZEF_QtDialogs_runProvince(&owner, full); });
}

TEST_F(DialogScreenshots, DataAndSound) {
  PackagePtr package = samplePackage();
  ASSERT_TRUE(package);
  ZEF_DataChoice choice;
  const ZEF_GpsChoiceSizes sizes = ZEF_PointSet_countrySizes(package.get(), true, nullptr);
  const std::vector<std::uint32_t> shares = ZEF_GpsChoice_shares(sizes);
  for (std::size_t i = 0; i < 3 && i < package->countryGps2.entries.size(); ++i) {
    choice.countries.emplace_back(package->countryGps2.entries[i].displayNameText());
    choice.countrySizes.push_back(shares[i]);
    choice.written.entries.push_back(sizes.entries[i]);
  }
  choice.written.form = sizes.form;
  for (const SoundItem& item : package->soundList.items) {
    choice.sounds.emplace_back(item.displayNameText());
  }
  choice.limit = 64 * 1024;
  shoot("choiceDialog", "dialog-data-sound", [&] { return ZEF_QtDialogs_runData(&owner, choice); });

  ZEF_DataChoice soundsOnly;
  soundsOnly.sounds = choice.sounds;
  shoot("choiceDialog", "dialog-sound-only",
        [&] { return ZEF_QtDialogs_runData(&owner, soundsOnly); });
}

}  // namespace
