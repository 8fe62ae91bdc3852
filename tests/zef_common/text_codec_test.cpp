#include "zef_common/text_codec.h"

#include <gtest/gtest.h>

TEST(TextCodec, GbkAndUtf8BothWays) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xB1\xB1\xBE\xA9", "北京"},
      {"", ""},
      {"Zone 1", "Zone 1"},
      {"\xC9\xCF\xBA\xA3-2", "上海-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_Text_gbkToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(ZEF_Text_utf8ToGbk(c.utf8), c.gbk);
  }
}

TEST(TextCodec, UnconvertibleBecomesQuestionMark) {
  // 0xFF is no GBK byte; a lone lead byte at the end is cut off.
  EXPECT_EQ(ZEF_Text_gbkToUtf8("a\xFF\xB1\xB1"), "a?北");
  EXPECT_EQ(ZEF_Text_gbkToUtf8("\xB1\xB1\xBE"), "北?");
  // One character that GBK lacks gives one "?"; so does a stray byte.
  EXPECT_EQ(ZEF_Text_utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
  EXPECT_EQ(ZEF_Text_utf8ToGbk("\x80北"), "?\xB1\xB1");
  EXPECT_EQ(ZEF_Text_utf8ToGbk("\xE5\x8C"), "?");
}

TEST(TextCodec, LongTextCrossesConversionBuffer) {
  std::string gbk, utf8;
  for (int i = 0; i < 500; ++i) {
    gbk += "\xB1\xB1\xBE\xA9";
    utf8 += "北京";
  }
  EXPECT_EQ(ZEF_Text_gbkToUtf8(gbk), utf8);
  EXPECT_EQ(ZEF_Text_utf8ToGbk(utf8), gbk);
}
