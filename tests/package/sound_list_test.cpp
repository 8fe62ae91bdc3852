// The sound list: the marked list form with item data anywhere in the
// section, and the unmarked section that is one item of kind 3.
#include <gtest/gtest.h>

#include <cstring>

#include "package/builder/list_writers.h"
#include "package/sound_list.h"
#include "sections_fixture.h"

namespace {

using namespace sections_test;

SoundItemSpec item(const char* displayName, std::uint8_t kind, Bytes data) {
  SoundItemSpec s;
  std::copy_n(displayName, std::strlen(displayName), s.displayName.begin());
  s.name[0] = 0xB1;  // a GBK lead byte: names are kept as stored
  s.name[1] = 0xB1;
  s.kind = kind;
  s.data = std::move(data);
  return s;
}

TEST(SoundList, ListFormRoundTrip) {
  std::string error;
  const Bytes section = ZEF_Builder_soundList(
      {item("Standard", 1, pattern(100, 1)), item("Alt", 0, pattern(7, 2)), item("Empty", 3, {})},
      &error);
  SoundList list;
  ASSERT_TRUE(ZEF_SoundList_parse(section, &list));
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].displayNameText(), "Standard");
  EXPECT_EQ(list.items[0].nameText(), "\xB1\xB1");
  EXPECT_EQ(list.items[0].kind, 1);
  EXPECT_EQ(list.items[0].data, pattern(100, 1));
  EXPECT_EQ(list.items[1].dataOffset, 8u + 3 * 209 + 100);
  EXPECT_EQ(list.items[1].data, pattern(7, 2));
  EXPECT_TRUE(list.items[2].data.empty());
}

TEST(SoundList, UnmarkedSectionIsOneItemOfKind3) {
  const Bytes section = pattern(333, 9);
  SoundList list;
  ASSERT_TRUE(ZEF_SoundList_parse(section, &list));
  ASSERT_EQ(list.items.size(), 1u);
  const SoundItem& s = list.items[0];
  EXPECT_EQ(s.kind, 3);
  EXPECT_EQ(s.nameText(), "");
  EXPECT_EQ(s.displayNameText(), "\xC8\xAB\xB2\xBF");  // "全部" in GBK
  EXPECT_EQ(s.dataSize, 333u);
  EXPECT_EQ(s.data, section);
}

TEST(SoundList, ItemDataOutsideTheSectionIsNotKept) {
  std::string error;
  Bytes section =
      ZEF_Builder_soundList({item("a", 1, pattern(10, 1)), item("b", 1, pattern(10, 2))}, &error);
  const std::size_t second = 8 + 209;
  zef::bytes::storeLe32(section.data() + second + 201, 0xFFFFFFF8u);  // offset wraps past 2^32
  zef::bytes::storeLe32(section.data() + 8 + 205, 0x7FFFFFFFu);       // first item: huge size
  SoundList list;
  ASSERT_TRUE(ZEF_SoundList_parse(section, &list));
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_TRUE(list.items[0].data.empty());
  EXPECT_EQ(list.items[0].dataSize, 0x7FFFFFFFu);
  EXPECT_TRUE(list.items[1].data.empty());
  EXPECT_EQ(list.items[1].displayNameText(), "b");
}

TEST(SoundList, HeadersPastTheSectionFailIt) {
  for (const Bytes& section :
       {words({0x12345678u, 0xFFFFFFFFu}), words({0x12345678u, 1}), words({0x12345678u})}) {
    SoundList list;
    list.items.resize(2);
    EXPECT_FALSE(ZEF_SoundList_parse(section, &list));
    EXPECT_TRUE(list.items.empty());
  }
  SoundList list;
  EXPECT_FALSE(ZEF_SoundList_parse({}, &list));
  // A marked list of no items is a list.
  EXPECT_TRUE(ZEF_SoundList_parse(words({0x12345678u, 0}), &list));
  EXPECT_TRUE(list.items.empty());
}

}  // namespace
