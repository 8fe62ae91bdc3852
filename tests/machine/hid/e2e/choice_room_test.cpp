// The choice dialogs' sizes and room against what the Update job then
// writes: every region choice the Province dialog's rule takes fits the
// device, and the data dialog gets the room for country data and each
// country's size.
#include <gtest/gtest.h>

#include "dialogs/choice_form.h"
#include "dialogs/province_form.h"
#include "hid_stack.h"

using namespace hidstack;

namespace {

class ChoiceRoom : public testing::Test {
 protected:
  TempDir dir;
  LogCapture log;
};

TEST_F(ChoiceRoom, EveryRegionChoiceTheDialogTakesIsWritten) {
  PackageOptions options;
  options.gpsPoints = 600;
  options.regions = true;  // regions 0, 1, 2 with 24, 224 and 424 points
  const auto path = buildPackage(dir, options);
  int taken = 0;
  int refused = 0;
  for (unsigned subset = 1; subset < 8; ++subset) {
    SCOPED_TRACE(subset);
    // Room for gps data: 0x34000 - 0x33000 once the fixed parts are placed.
    Stack stack(capacity(0x34000));
    ASSERT_EQ(stack.open(), 1);
    bool accepted = true;
    stack.window.onProvince = [&](ZEF_ProvinceChoice& choice) {
      EXPECT_EQ(choice.limit, 0x1000u);
      EXPECT_EQ(choice.written.entries.size(), kZEF_RegionCount);
      // The dialog's rule, box by box as a user ticks them.
      ZEF_ProvinceForm form(choice);
      form.clear();
      for (int r = 0; r < 3; ++r) {
        if ((subset >> r) & 1) accepted = form.click(r, true) && accepted;
      }
      if (!accepted) return kZEF_DialogClosed;
      EXPECT_TRUE(form.confirm(choice));
      return kZEF_DialogConfirmed;
    };
    const ZEF_UpdateReport report = stack.update(path);
    if (accepted) {
      ++taken;
      EXPECT_EQ(report.message(), u"Update Successfully!");
    } else {
      ++refused;
      EXPECT_EQ(report.outcome(), ZEF_UpdateOutcome::dialogClosed);
    }
  }
  // Region 2 (424 points) with either other one is more than 4 KiB.
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(ChoiceRoom, TheDataDialogGetsTheRoomAndEachCountrysSize) {
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsData = false;
  options.countries = true;  // Japan and Korea, 30 points each
  const auto path = buildPackage(dir, options);
  stack.window.onData = [](ZEF_DataChoice& choice) {
    EXPECT_EQ(choice.limit, 0x1000u);
    EXPECT_EQ(choice.countrySizes, (std::vector<std::uint32_t>{30 * 12, 30 * 12}));
    ZEF_ChoiceForm form(choice);
    EXPECT_TRUE(form.countryClick(0, true));
    EXPECT_TRUE(form.countryClick(1, true));
    EXPECT_EQ(form.confirm(choice), ZEF_ChoiceForm::Ok::done);
    return kZEF_DialogConfirmed;
  };
  EXPECT_EQ(stack.update(path).message(), u"Update Successfully!");
}

TEST_F(ChoiceRoom, ACountryPastTheRoomIsNotTaken) {
  // Room for one 4 KiB sector: 30 points of 12 bytes fit, 400 do not.
  Stack stack(capacity(0x34000));
  ASSERT_EQ(stack.open(), 1);
  PackageOptions options;
  options.gpsData = false;
  options.countries = true;
  options.countryPoints = {30, 400};
  const auto path = buildPackage(dir, options);
  stack.window.onData = [](ZEF_DataChoice& choice) {
    ZEF_ChoiceForm form(choice);
    EXPECT_TRUE(form.countryClick(0, true));
    EXPECT_FALSE(form.countryClick(1, true));
    EXPECT_EQ(form.confirm(choice), ZEF_ChoiceForm::Ok::done);
    EXPECT_EQ(choice.chosenCountries, (std::vector<std::string>{"Japan"}));
    return kZEF_DialogConfirmed;
  };
  EXPECT_EQ(stack.update(path).message(), u"Update Successfully!");
}

}  // namespace
