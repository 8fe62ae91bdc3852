/*
 * Checks the window titles built for the three connection states, and how an overlong title is
 * cut.
 */
#include "app/status_line.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusLine, Texts) {
  EXPECT_EQ(ZEF_StatusLine_connected(u"Tarnlo(V2.0.15)", u"20210615"),
            u"Tarnlo(V2.0.15)   GPS Connected   V:20210615");
  EXPECT_EQ(ZEF_StatusLine_connecting(u"Tarnlo(V2.0.15)"), u"Tarnlo(V2.0.15)   GPS Connecting...");
  EXPECT_EQ(ZEF_StatusLine_noMachine(u"Tarnlo(V2.0.15)"),
            u"Tarnlo(V2.0.15)   No hardware connected!");
}

TEST(StatusLine, DateGetsTheRoomThatIsLeft) {
  const std::u16string prefix(1000, u'p');
  // The prefix and the fixed 21 characters take 1021 of 1023, leaving two for the date.
  const std::u16string title = ZEF_StatusLine_connected(prefix, u"20210615");
  EXPECT_EQ(title.size(), 1023u);
  EXPECT_EQ(title.substr(1000), u"   GPS Connected   V:20");
}

}  // namespace
