// The update index text: the version line, the package URL and the optional
// digest line, read as the line reader reads them.
#include "app/update_index.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A view, not a copy: the string must outlive the parse. A temporary passed in the same expression
// does.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit. The limit applies to the magnitude after leading zeros, so -2147483648 is refused along
// with 2147483648.
TEST(UpdateIndexVersion, Lines) {
  const std::string sevens(5000, '7');
  const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
      {"7", 7},
      {"  +7abc", 7},
      {"\t\r 12", 12},
      {"12.7", 12},
      {"-3", -3},
      {"0", 0},
      {"000000000000000000042", 42},
      {"2147483647", 2147483647},
      // Numbers that do not fit are no version, not a wrapped one.
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {sevens, std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"version 7", std::nullopt},
      {"+ 7", std::nullopt},
  };
  for (const auto& [line, version] : cases) {
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_EQ(ZEF_UpdateIndex_version(line), version);
  }
}

struct IndexCase {
  const char* name;
  std::string text;
  std::int32_t version;
  std::string url;
  std::optional<std::string> sha256;
};

TEST(UpdateIndexParse, Indexes) {
  const std::string hex(64, 'a');
  const std::string longUrl = "http://127.0.0.1/" + std::string(1100, 'u');
  const IndexCase cases[] = {
      {"two lines", "7\nhttp://127.0.0.1/p.zip\n", 7, "http://127.0.0.1/p.zip", std::nullopt},
      {"digest", "7\nhttp://127.0.0.1/p.zip\nsha256=" + hex + "\n", 7, "http://127.0.0.1/p.zip",
       hex},
      {"digest in capitals, crlf", "7\r\nhttp://h/p.zip\r\nSHA256=" + std::string(64, 'F') + "\r\n",
       7, "http://h/p.zip", std::string(64, 'F')},
      {"digest without an end of line", "7\nhttp://h/p\nsha256=" + hex, 7, "http://h/p", hex},
      // Kept as written: a text that is no digest matches no download.
      {"empty digest", "7\nhttp://h/p\nsha256=\n", 7, "http://h/p", ""},
      {"blanks after the equals sign", "7\nhttp://h/p\nsha256= \t" + hex + "\n", 7, "http://h/p",
       hex},
      {"short digest", "7\nhttp://h/p\nsha256=abc\n", 7, "http://h/p", "abc"},
      {"other third line", "7\nhttp://h/p\nignored\nsha256=" + hex + "\n", 7, "http://h/p",
       std::nullopt},
      {"digest on line 4", "7\nhttp://h/p\n\nsha256=" + hex + "\n", 7, "http://h/p", std::nullopt},
      {"one line", "9\n", 9, "", std::nullopt},
      {"no version", "0\nhttp://h/p\nsha256=" + hex + "\n", 0, "", std::nullopt},
      {"too large a version", std::string(5000, '7') + "\nhttp://h/p\n", 0, "", std::nullopt},
      {"empty", "", 0, "", std::nullopt},
      // A line is cut at 1023 bytes; its rest is line 3.
      {"long URL", "5\n" + longUrl + "\n", 5, longUrl.substr(0, 1023), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZEF_UpdateIndex index = ZEF_UpdateIndex_parse(bytesOf(c.text));
    EXPECT_EQ(index.version, c.version);
    EXPECT_EQ(index.packageUrl, c.url);
    EXPECT_EQ(index.packageSha256, c.sha256);
  }
}

TEST(UpdateIndexParse, ALongDigestLineIsKeptShortAndNULsEndALine) {
  const ZEF_UpdateIndex index =
      ZEF_UpdateIndex_parse(bytesOf("3\nhttp://h/p\nsha256=" + std::string(900, 'b') + "\n"));
  ASSERT_TRUE(index.packageSha256);
  // The 900 characters are cut to the limit, not dropped, so the digest still counts as present
  // and cannot pass for an index without one.
  EXPECT_EQ(index.packageSha256->size(), kZEF_IndexDigestMax);
  // The length is given because a plain literal would end at the NUL: 2 + 10 + 1 + 4 + 1 is 18
  // bytes.
  const std::string withNul("4\nhttp://h/p\0tail\n", 18);
  EXPECT_EQ(ZEF_UpdateIndex_parse(bytesOf(withNul)).packageUrl, "http://h/p");
}

}  // namespace
