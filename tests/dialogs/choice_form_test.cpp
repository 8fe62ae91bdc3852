/*
 * Tests the rules of the choice dialog without opening one: the layout numbers, which sound names
 * count as equal, how a long name is cut, and the form that holds the ticks. Clicks change the
 * form's own state, and confirm checks that state and hands the chosen names to the caller's
 * ZEF_DataChoice. A refused country tick, or an OK with a country still missing, is reported
 * through the return value.
 */
#include "dialogs/choice_form.h"

#include <gtest/gtest.h>

namespace {

// Leaves the country sizes and the limit as they are by default, so forms built from this have no
// room rule unless a test adds one.
ZEF_DataChoice data(std::vector<std::string> countries, std::vector<std::string> sounds) {
  ZEF_DataChoice c;
  c.countries = std::move(countries);
  c.sounds = std::move(sounds);
  return c;
}

TEST(ChoiceLayout, WidthOkAndHorizontalCentre) {
  // A list that is shown adds 290 to a base width of 10, so two lists give 590. The OK button
  // starts 100 left of the middle: 590 / 2 - 100 = 195. With no list at all this goes negative, to
  // -95.
  struct Case {
    bool countries, sounds;
    int soundX, width, okX;
  };
  for (const Case& c : {Case{true, true, 300, 590, 195}, Case{false, true, 10, 300, 50},
                        Case{true, false, 10, 300, 50}, Case{false, false, 10, 10, -95}}) {
    const ZEF_ChoiceLayout l = ZEF_ChoiceDialog_layout(c.countries, c.sounds);
    EXPECT_EQ(l.countryX, 10);
    // Without a sound list its position has no meaning, so it is not compared.
    if (c.sounds) {
      EXPECT_EQ(l.soundX, c.soundX);
    }
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.okX, c.okX);
  }
  // From 500 to 800 the centre is 650, and a width of 590 starts at 650 - 295 = 355. The rows with
  // negative positions pin down odd widths, where the half is cut toward zero: 50 - 4.5 gives 45,
  // and 50 - 295.5 gives -245.
  struct Move {
    int left, right, width, x;
  };
  // Opened 300 wide and centred; the centre stays where it was.
  for (const Move& m : {Move{500, 800, 590, 355}, Move{500, 800, 300, 500}, Move{500, 800, 10, 645},
                        Move{-100, 200, 591, -245}, Move{-100, 200, 9, 45}}) {
    EXPECT_EQ(ZEF_ChoiceDialog_moveX(m.left, m.right, m.width), m.x) << m.left << " " << m.width;
  }
}

TEST(ChoiceSounds, NamesDifferingOnlyInCaseShowOnceTheFirstWinning) {
  const std::vector<std::string> sounds = {"Female",
                                           "Male",
                                           "FEMALE",
                                           "female voice",
                                           "\xD0\x9C\xD1\x83\xD0\xB6",  // Муж
                                           "\xD0\xBC\xD0\xA3\xD0\x96",  // мУЖ
                                           "\xC3\x89t\xC3\xA9",         // Été
                                           "\xC3\xA9T\xC3\x89",         // éTÉ
                                           "Male"};
  // The result holds positions in the full list, not names. Entries 2, 5, 7 and 8 repeat 0, 4, 6
  // and 1, so case is ignored for Cyrillic and accented letters as well as for ASCII.
  EXPECT_EQ(ZEF_ChoiceDialog_distinctSounds(sounds), (std::vector<std::size_t>{0, 1, 3, 4, 6}));
  ZEF_ChoiceForm form(data({}, sounds));
  EXPECT_EQ(form.soundTexts()[0], "Female");
  EXPECT_EQ(form.soundTexts().size(), 5u);

  EXPECT_TRUE(ZEF_ChoiceDialog_sameName("ABC", "abc"));
  EXPECT_FALSE(ZEF_ChoiceDialog_sameName("abc", "abcd"));
  EXPECT_FALSE(ZEF_ChoiceDialog_sameName("\xE4\xB8\xAD", "\xE4\xB8\xAE"));  // 中 vs another
  // Broken UTF-8 compares byte for byte and never matches a letter.
  EXPECT_TRUE(ZEF_ChoiceDialog_sameName("a\xC3", "A\xC3"));
  EXPECT_FALSE(ZEF_ChoiceDialog_sameName("\xC3", "\xC4"));
}

TEST(ChoiceSounds, ExactlyOneSoundIsTickedAtAllTimes) {
  // The first sound is ticked from the start, so a user who touches nothing still has a valid
  // choice.
  ZEF_ChoiceForm form(data({}, {"a", "b", "c"}));
  EXPECT_EQ(form.soundTicks(), (std::vector<bool>{true, false, false}));
  form.soundClick(2, true);  // a tick on another sound moves it there
  EXPECT_EQ(form.soundTicks(), (std::vector<bool>{false, false, true}));
  form.soundClick(2, false);  // unticking the ticked one: the tick comes back
  EXPECT_EQ(form.soundTicks(), (std::vector<bool>{false, false, true}));
  form.soundClick(0, true);
  EXPECT_EQ(form.soundTicks(), (std::vector<bool>{true, false, false}));
  ZEF_DataChoice out;
  // The form has no countries here, so OK does not ask for one and the list of chosen countries
  // stays empty.
  ASSERT_EQ(form.confirm(out), ZEF_ChoiceForm::Ok::done);
  EXPECT_EQ(out.chosenSound, "a");
  EXPECT_TRUE(out.chosenCountries.empty());
}

TEST(ChoiceSounds, ASoundIsCutAt99BytesOnACharacterBoundary) {
  const std::string ascii(120, 'v');
  EXPECT_EQ(ZEF_ChoiceDialog_cutSound(ascii), std::string(99, 'v'));
  // 98 ASCII bytes, then a three-byte character across the cut.
  const std::string wide = std::string(98, 'v') + "\xE4\xB8\xAD" + "x";
  // The character would end at byte 101, past the limit of 99, so it is dropped whole and 98 bytes
  // remain. Keeping one byte of it would leave broken UTF-8.
  EXPECT_EQ(ZEF_ChoiceDialog_cutSound(wide), std::string(98, 'v'));
  // 96 + 3 is exactly 99, so the name still fits and comes back unchanged.
  const std::string fits = std::string(96, 'v') + "\xE4\xB8\xAD";
  EXPECT_EQ(ZEF_ChoiceDialog_cutSound(fits), fits);
  // The form does the cutting when it confirms, so callers receive the shortened name without
  // asking for it.
  ZEF_ChoiceForm form(data({}, {wide, "b"}));
  ZEF_DataChoice out;
  ASSERT_EQ(form.confirm(out), ZEF_ChoiceForm::Ok::done);
  EXPECT_EQ(out.chosenSound, std::string(98, 'v'));
  // A sound without a name cannot be chosen.
  ZEF_ChoiceForm empty(data({}, {"", "b"}));
  // The nameless sound is first and therefore ticked, which makes OK fail although a usable sound
  // follows it.
  EXPECT_EQ(empty.confirm(out), ZEF_ChoiceForm::Ok::noSound);
}

TEST(ChoiceCountries, OkNeedsACountryAndGivesThemInListOrder) {
  ZEF_ChoiceForm form(data({"France", "Italia", "Deutschland", "France"}, {"a", "b"}));
  ZEF_DataChoice out;
  // A marker that shows whether a refused OK writes to the caller's data.
  out.chosenSound = "kept";
  EXPECT_EQ(form.confirm(out), ZEF_ChoiceForm::Ok::noCountry);
  EXPECT_EQ(out.chosenSound, "kept");  // nothing handed back yet
  // The ticks are set in the order 2, 0 to show that the result follows the list and not the
  // clicks.
  ASSERT_TRUE(form.countryClick(2, true));
  ASSERT_TRUE(form.countryClick(0, true));
  ASSERT_EQ(form.confirm(out), ZEF_ChoiceForm::Ok::done);
  EXPECT_EQ(out.chosenCountries, (std::vector<std::string>{"France", "Deutschland"}));
  EXPECT_EQ(out.chosenSound, "a");
  // The second "France" writes the same data: the name goes once.
  ASSERT_TRUE(form.countryClick(3, true));
  ASSERT_EQ(form.confirm(out), ZEF_ChoiceForm::Ok::done);
  EXPECT_EQ(out.chosenCountries, (std::vector<std::string>{"France", "Deutschland"}));
  // Without sizes there is no room line and no room rule.
  EXPECT_FALSE(form.hasRoom());
  EXPECT_EQ(form.countryTexts()[1], "Italia");
}

TEST(ChoiceCountries, ATickPastTheRoomIsUndone) {
  ZEF_DataChoice choice = data({"France", "Italia", "Malta"}, {});
  // The sizes are in bytes and run parallel to the country names. They are shown in whole K
  // rounded down, which is why 1023 bytes appear as 0K.
  choice.countrySizes = {30 * 1024, 20 * 1024, 1023};
  // France and Italia together need exactly 50K. The first limit just holds them, and the second
  // is one byte short, so the same click must be refused.
  for (std::uint32_t limit : {50u * 1024, 50u * 1024 - 1}) {
    choice.limit = limit;
    ZEF_ChoiceForm form(choice);
    ASSERT_TRUE(form.hasRoom());
    EXPECT_EQ(form.countryTexts(),
              (std::vector<std::string>{"France 30K", "Italia 20K", "Malta 0K"}));
    ASSERT_TRUE(form.countryClick(0, true));
    // False means the tick did not fit. The form has then already taken it back, as the tick state
    // on the next line shows.
    EXPECT_EQ(form.countryClick(1, true), limit == 50u * 1024);
    EXPECT_EQ(form.countryTicks()[1], limit == 50u * 1024);
    // The smaller limit of 51199 bytes rounds down to 49K, and the ticked sum stays at the 30K of
    // France because the refused country is not counted.
    EXPECT_EQ(form.infoText(), limit == 50u * 1024 ? "Room for data 50K, ticked 50K."
                                                   : "Room for data 49K, ticked 30K.");
    ASSERT_TRUE(form.countryClick(0, false));
  }
}

}  // namespace
