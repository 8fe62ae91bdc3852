/*
 * Checks the narrow and wide string helpers, mostly through tables of input and expected output.
 * The copying and appending functions share one rule: the capacity counts the terminator, text
 * that does not fit is cut and still reported as 1, and a refused call returns 0 and leaves the
 * target as it was. The parsers read as far as the text makes sense and give 0 when there is no
 * number. Buffers are often filled with X beforehand, so that a write beyond the capacity or a
 * missing terminator would show.
 */
#include "zef_common/str.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(StrClass, SpaceAlnumHex) {
  // The range goes beyond one byte on purpose: 0x120 cut down to eight bits would be 0x20 and
  // wrongly count as a blank.
  for (std::uint32_t c = 0; c < 0x180; ++c) {
    const bool space = c == 9 || c == 10 || c == 13 || c == 32;
    EXPECT_EQ(ZEF_Str_isSpace(c), space) << c;
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(ZEF_Str_isAlnum(c), alnum) << c;
  }
  EXPECT_FALSE(ZEF_Str_isSpace('\v'));
  EXPECT_FALSE(ZEF_Str_isSpace('\f'));
  EXPECT_FALSE(ZEF_Str_isSpace(0x3000));  // ideographic space is not a blank here
  EXPECT_EQ(ZEF_Str_hexValue('0'), 0);
  EXPECT_EQ(ZEF_Str_hexValue('9'), 9);
  EXPECT_EQ(ZEF_Str_hexValue('a'), 10);
  EXPECT_EQ(ZEF_Str_hexValue('F'), 15);
  // A character that is no hex digit gives 0, the same as the digit '0', so the result alone
  // cannot tell them apart.
  EXPECT_EQ(ZEF_Str_hexValue('g'), 0);
  EXPECT_EQ(ZEF_Str_hexValue(u'\uff10'), 0);
}

TEST(StrCopy, CutsAtCapacityAndTerminates) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  // A capacity of 4 leaves room for three characters and the terminator, and the byte after them
  // must keep its X.
  EXPECT_EQ(ZEF_Str_copy(4, "abcdef", buf), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'X');
  EXPECT_EQ(ZEF_Str_copy(8, "hi", buf), 1);
  EXPECT_STREQ(buf, "hi");
  EXPECT_EQ(ZEF_Str_copy(1, "hi", buf), 1);
  EXPECT_STREQ(buf, "");

  std::strcpy(buf, "keep");
  EXPECT_EQ(ZEF_Str_copy(0, "x", buf), 0);
  EXPECT_EQ(ZEF_Str_copy(8, nullptr, buf), 0);
  EXPECT_EQ(ZEF_Str_copy(8, "x", nullptr), 0);
  EXPECT_STREQ(buf, "keep");
}

// The copied length is the smallest of n, capacity - 1 and the source length. For "abcdef" with
// capacity 4 and n 5 that is min(5, 3, 6) = 3.
TEST(StrCopy, CopyNStopsAtEachLimit) {
  struct Case {
    const char* source;
    std::size_t capacity, n;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 16, 3, "abc"},  // n
      {"abcdef", 4, 5, "abc"},   // capacity
      {"ab", 16, 5, "ab"},       // source end
      {"abc", 16, 0, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(ZEF_Str_copyN(c.source, c.capacity, buf, c.n), 1);
    EXPECT_STREQ(buf, c.expected) << c.source << " " << c.capacity << " " << c.n;
  }
  char buf[4] = "abc";
  EXPECT_EQ(ZEF_Str_copyN("x", 0, buf, 1), 0);
  EXPECT_STREQ(buf, "abc");
}

TEST(StrFormat, BoundedAndCleared) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  // The full text "12345-zz" needs eight characters. A size of 6 keeps five of them plus the
  // terminator, and buf[6] lies outside the limit.
  ZEF_Str_format(buf, 6, "%d-%s", 12345, "zz");
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(buf[6], 'X');
  ZEF_Str_format(buf, sizeof buf, "v%u", 7u);
  EXPECT_STREQ(buf, "v7");
  EXPECT_EQ(buf[5], 0);  // the rest was cleared
}

TEST(StrTrim, RemovesTrailingBlanksOnly) {
  char a[] = "  word \t\r\n ";
  ZEF_Str_trimRight(a);
  EXPECT_STREQ(a, "  word");
  char b[] = " \t";
  ZEF_Str_trimRight(b);
  EXPECT_STREQ(b, "");
  // A vertical tab is not in the set of blanks, so trimming stops at it.
  char c[] = "x\v";
  ZEF_Str_trimRight(c);
  EXPECT_STREQ(c, "x\v");
  ZEF_Str_trimRight(nullptr);
}

// The result is the number times the scale, with digits beyond the scale dropped rather than
// rounded: 3.14159 at 100 gives 314. Missing decimals count as zero, so "7." gives 700. A second
// point ends the number, so "1.2.3" is read as 1.2 and gives 120.
TEST(StrParseScaled, Table) {
  struct Case {
    const char* text;
    std::int32_t scale, expected;
  };
  const Case cases[] = {
      {"  -42abc", 1, -42},
      {".5", 10, 5},
      {"12.7", 1, 12},
      {"12.7", 1000, 12700},
      {"+3.14159", 100, 314},
      {"-0.25", 1000, -250},
      {"7.", 100, 700},
      {"1.2.3", 100, 120},
      {"", 10, 0},
      {"abc", 10, 0},
      {" \t\r\n9", 1, 9},
      {"\v9", 1, 0},
      {"113.123456", 1000000, 113123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_Str_parseScaled(c.text, c.scale), c.expected) << c.text << " x" << c.scale;
  }
  EXPECT_EQ(ZEF_Str_parseScaled(nullptr, 10), 0);
  // Overlong input wraps rather than being undefined.
  EXPECT_EQ(ZEF_Str_parseScaled("4294967297", 1), 1);
}

// Digits are paired into bytes across dashes and blanks, and an odd last digit becomes the high
// half of its byte: "abc" gives AB C0. Letters beyond F are not skipped but count as 0, which is
// why "zz" adds a 00 byte.
TEST(StrHexToBytes, Table) {
  struct Case {
    const char* text;
    std::size_t length;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {"7a-12", 5, {0x7A, 0x12}},
      {"abc", 3, {0xAB, 0xC0}},
      {"abcd", 3, {0xAB, 0xC0}},  // nothing at or past length is read
      {"00 FF\tzz", 8, {0x00, 0xFF, 0x00}},
      {"a", 1, {0xA0}},
      {"", 0, {}},
      {"ab", 10, {0xAB}},  // length past the text's end: the walk stops at its end
      {"a", 5, {0xA0}},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 8> out{};
    const std::size_t n = ZEF_Str_hexToBytes(c.text, out, c.length);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + n), c.expected) << c.text;
  }
  std::array<std::uint8_t, 1> small{};
  // The target holds one byte, so the walk stops there although the text has three.
  EXPECT_EQ(ZEF_Str_hexToBytes("112233", small, 6), 1u);
  EXPECT_EQ(small[0], 0x11);
  EXPECT_EQ(ZEF_Str_hexToBytes(nullptr, small, 4), 0u);
}

TEST(StrHexToBytes, NeverReadsPastTheText) {
  // An exactly sized buffer without a terminator: its odd last digit still pairs with 0.
  const std::vector<char> text = {'a', 'b', 'c'};
  std::array<std::uint8_t, 4> out{};
  EXPECT_EQ(ZEF_Str_hexToBytes(text.data(), out, text.size()), 2u);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[1], 0xC0);
}

TEST(WStr, CopyAppend) {
  char16_t buf[8];
  EXPECT_EQ(ZEF_WStr_copy(4, u"abcdef", buf), 1);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(ZEF_WStr_copy(0, u"x", buf), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");

  EXPECT_EQ(ZEF_WStr_append(u"de", 8, buf), 1);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  // Five units are in place and a capacity of 8 holds seven, so only "fg" of the new text fits.
  EXPECT_EQ(ZEF_WStr_append(u"fghij", 8, buf), 1);
  EXPECT_EQ(std::u16string(buf), u"abcdefg");
  // Full (7 units in a capacity of 8): nothing more, still terminated.
  EXPECT_EQ(ZEF_WStr_append(u"z", 8, buf), 1);
  EXPECT_EQ(std::u16string(buf), u"abcdefg");
  EXPECT_EQ(buf[7], 0);
  EXPECT_EQ(ZEF_WStr_append(nullptr, 8, buf), 0);
  EXPECT_EQ(ZEF_WStr_append(u"z", 0, buf), 0);

  // An unterminated target is terminated at the capacity, not walked past.
  char16_t raw[4] = {u'p', u'q', u'r', u's'};
  // The last unit, 's', gives way to the terminator, and no room is left for the appended text.
  EXPECT_EQ(ZEF_WStr_append(u"t", 4, raw), 1);
  EXPECT_EQ(std::u16string(raw), u"pqr");
}

TEST(WStr, AppendFormat) {
  char16_t buf[16] = u"x";
  ZEF_WStr_appendFormat(buf, 16, "%d", 5);
  EXPECT_EQ(std::u16string(buf), u"x5");
  ZEF_WStr_appendFormat(buf, 16, " %s %.1f%%", "速度", 12.25);
  // 12.25 is exact in binary, so the tie rounds to the even digit and prints 12.2, not 12.3.
  EXPECT_EQ(std::u16string(buf), u"x5 速度 12.2%");

  char16_t small[6] = u"abc";
  ZEF_WStr_appendFormat(small, 6, "%s", "defgh");
  EXPECT_EQ(std::u16string(small), u"abcde");
  ZEF_WStr_appendFormat(small, 6, "%s", "z");
  EXPECT_EQ(std::u16string(small), u"abcde");

  // Long output has to arrive whole when the target has room for it.
  std::string big(3000, 'w');
  char16_t large[4000] = u"";
  ZEF_WStr_appendFormat(large, 4000, "%s!", big.c_str());
  EXPECT_EQ(std::u16string(large), std::u16string(3000, u'w') + u"!");
}

TEST(WStr, ParseInt) {
  struct Case {
    const char16_t* text;
    std::int32_t expected;
  };
  // The lowest value is written as a subtraction because 2147483648 does not fit an int, so
  // negating it would give a wider type.
  const Case cases[] = {
      {u"+17", 17},
      {u"a", 0},
      {u"  -8x", -8},
      {u"\t\r\n12 3", 12},
      {u"", 0},
      {u"-", 0},
      {u"2147483647", 2147483647},
      {u"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEF_WStr_parseInt(c.text), c.expected);
  EXPECT_EQ(ZEF_WStr_parseInt(nullptr), 0);
}

TEST(StrConvert, Utf8AndUtf16) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  };
  const Case cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"北京 ok", u"北京 ok"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a pair of surrogates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_Str_toWide(c.narrow), c.wide);
    EXPECT_EQ(ZEF_Str_toNarrow(c.wide), c.narrow);
  }
  // Malformed input becomes U+FFFD rather than being dropped or read past.
  EXPECT_EQ(ZEF_Str_toWide("a\xE5\x8C"), u"a\uFFFD\uFFFD");
  // An overlong form of '/', and below it a surrogate encoded in three bytes; neither is valid
  // UTF-8. Each offending byte yields its own U+FFFD.
  EXPECT_EQ(ZEF_Str_toWide("\xC0\xAF"), u"\uFFFD\uFFFD");
  EXPECT_EQ(ZEF_Str_toWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  // A high surrogate without its partner becomes the UTF-8 form of U+FFFD, and the unit after it
  // survives.
  EXPECT_EQ(ZEF_Str_toNarrow(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}
