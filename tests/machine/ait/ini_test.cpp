// "Size" in the section "Part_0" of the tool's "DiskInfo.ini", and the
// capacity it gives.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <string>

#include "machine/ait/ait_ini.h"
#include "machine/ait/ait_tool.h"
#include "support/temp_dir.h"

namespace {

// One row of the table below, whose text is parsed twice, straight from memory and then from a
// file holding the same bytes; both ways must agree on the result and the size.
struct IniCase {
  const char* name;
  // A std::string rather than a char pointer, because one row holds a zero byte in its middle.
  std::string text;
  int result;
  // Rows that expect a failure put 0 here, and it is not compared.
  std::uint32_t value;  // when the result is 0
};

class Part0Size : public testing::TestWithParam<IniCase> {};

TEST_P(Part0Size, ReadsTheSectionsSize) {
  const IniCase& c = GetParam();
  // Starts at a number no row expects, so a parser that reports success without storing anything
  // fails even in the rows whose size is 0.
  std::uint32_t value = 12345;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text.data());
  // The length comes from the string, so the bytes after an embedded zero reach the parser too.
  EXPECT_EQ(ZEF_Ini_part0SizeOf(std::span(bytes, c.text.size()), &value), c.result);
  if (c.result == ZEF_INI_OK) {
    EXPECT_EQ(value, c.value);
  }

  // The file reads the same.
  testsupport::TempDir tmp;
  const auto file = tmp.put("DiskInfo.ini", c.text);
  // A separate variable, so the value parsed from memory cannot stand in for one the file reader
  // did not store.
  std::uint32_t fromFile = 12345;
  EXPECT_EQ(ZEF_Ini_readPart0Size(file, &fromFile), c.result);
  if (c.result == ZEF_INI_OK) {
    EXPECT_EQ(fromFile, c.value);
  }
}

const std::string kLong(300, 'x');

// In the hex rows at most eight digits count, so 0x12345678AB gives 0x12345678, and a letter past
// F counts as a zero digit: 0x0G10 gives 0x0010. The zero byte row states its length, 20, since
// the string would otherwise end at the zero; its literal is split because \034 would be read as
// one octal escape. Row names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, Part0Size,
    testing::Values(
        IniCase{"decimal", "[Part_0]\nSize=2048\n", 0, 2048},
        IniCase{"crlf", "[Part_0]\r\nSize=2048\r\n", 0, 2048},
        IniCase{"noFinalNewline", "[Part_0]\nSize=2048", 0, 2048},
        IniCase{"hex", "[Part_0]\nSize=0x0800\n", 0, 2048},
        IniCase{"hexCapitalX", "[Part_0]\nSize=0X0800\n", 0, 2048},
        IniCase{"hexOneByte", "[Part_0]\nSize=0x10\n", 0, 16},
        IniCase{"hexOddDigits", "[Part_0]\nSize=0x800\n", 0, 2048},
        IniCase{"hexFourBytes", "[Part_0]\nSize=0x00100000\n", 0, 0x100000},
        IniCase{"hexOnlyFirstFourBytes", "[Part_0]\nSize=0x12345678AB\n", 0, 0x12345678},
        IniCase{"hexNoDigits", "[Part_0]\nSize=0x\n", 0, 0},
        IniCase{"hexLettersPastF", "[Part_0]\nSize=0x0G10\n", 0, 0x0010},
        IniCase{"keyInSmallLetters", "[Part_0]\nsize=2048\n", 0, 2048},
        IniCase{"sectionInSmallLetters", "[part_0]\nSize=7\n", 0, 7},
        IniCase{"leadingBlanks", "[Part_0]\nSize=   42\n", 0, 42},
        IniCase{"stopsAtANonDigit", "[Part_0]\nSize=42 sectors\n", 0, 42},
        IniCase{"notANumber", "[Part_0]\nSize=abc\n", 0, 0},
        IniCase{"signIsNotADigit", "[Part_0]\nSize=-5\n", 0, 0},
        IniCase{"hugeDecimalIsHeld", "[Part_0]\nSize=99999999999\n", 0, 0xFFFFFFFFu},
        IniCase{"firstSizeWins", "[Part_0]\nSize=1\nSize=2\n", 0, 1},
        IniCase{"otherSectionsFirst", "[Part_1]\nSize=1\n[Part_0]\nSize=3\n", 0, 3},
        IniCase{"commentsAndOtherKeys",
                "; a comment\n# another\n[Part_0]\n; Size=1\nName=x\nSizes=5\nSize=9\n", 0, 9},
        IniCase{"headerWithText", "[Part_0] ; card\nSize=11\n", 0, 11},
        // A line longer than the reader's buffer goes on as the next line.
        IniCase{"longLineSplits", "[Part_0]\n" + kLong + "\nSize=5\n", 0, 5},
        IniCase{"emptyValue", "[Part_0]\nSize=\n", ZEF_INI_EMPTY_VALUE, 0},
        // The fifth character must be the "=".
        IniCase{"blanksAroundEquals", "[Part_0]\nSize = 2048\n", ZEF_INI_NO_KEY, 0},
        IniCase{"leadingBlankKey", "[Part_0]\n Size=2048\n", ZEF_INI_NO_KEY, 0},
        IniCase{"keyEndsAtNextSection", "[Part_0]\nName=1\n[Part_1]\nSize=2\n", ZEF_INI_NO_KEY, 0},
        IniCase{"noKey", "[Part_0]\nName=1\n", ZEF_INI_NO_KEY, 0},
        // A seventh character before the bracket is another section.
        IniCase{"longerSectionName", "[Part_01]\nSize=2\n", ZEF_INI_NO_SECTION, 0},
        IniCase{"sectionWithoutBracket", "[Part_0\nSize=2\n", ZEF_INI_NO_SECTION, 0},
        IniCase{"commentedSection", ";[Part_0]\nSize=2\n", ZEF_INI_NO_SECTION, 0},
        IniCase{"indentedSection", " [Part_0]\nSize=2\n", ZEF_INI_NO_SECTION, 0},
        IniCase{"emptyFile", "", ZEF_INI_NO_SECTION, 0},
        IniCase{"zeroByteEndsALine",
                std::string("[Part_0]\nSize=12\0"
                            "34\n",
                            20),
                0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Part0SizeFile, MissingFileFifoFolderAndArguments) {
  testsupport::TempDir tmp;
  std::uint32_t value = 0;
  EXPECT_EQ(ZEF_Ini_readPart0Size(tmp / "missing.ini", &value), ZEF_INI_CANNOT_OPEN);
  // Neither is waited on nor read as text (Windows keeps its pipes out of folders).
#if !defined(_WIN32)
  ASSERT_EQ(::mkfifo((tmp / "fifo.ini").c_str(), 0644), 0);
  // Nobody writes to this fifo, so a reader that simply opened it would block and hang the test.
  EXPECT_EQ(ZEF_Ini_readPart0Size(tmp / "fifo.ini", &value), ZEF_INI_CANNOT_OPEN);
#endif
  // A folder must not pass for an empty file, which gives ZEF_INI_NO_SECTION instead.
  std::filesystem::create_directory(tmp / "folder.ini");
  EXPECT_EQ(ZEF_Ini_readPart0Size(tmp / "folder.ini", &value), ZEF_INI_CANNOT_OPEN);
  // An empty path counts as a missing argument, not as a file that cannot be opened.
  EXPECT_EQ(ZEF_Ini_readPart0Size("", &value), ZEF_INI_NO_ARGUMENT);
  // The file itself is valid, so only the null output can cause the error.
  EXPECT_EQ(ZEF_Ini_readPart0Size(tmp.put("a.ini", "[Part_0]\nSize=1\n"), nullptr),
            ZEF_INI_NO_ARGUMENT);
  EXPECT_EQ(ZEF_Ini_readPart0SizeFrom(nullptr, &value), ZEF_INI_NO_ARGUMENT);
}

// The capacity in bytes is sectors x 512 - 0x20000, held between 0 and 0xFFFFFFFF. With 255
// sectors the difference is -512, which gives 0 and not the wrapped 0xFFFFFE00. With 0x900000
// sectors it is 0x11FFE0000, which is held at 0xFFFFFFFF, where 32-bit arithmetic would leave
// 0x1FFE0000.
TEST(DashcamCapacity, IsTheSizeLessTheReservedAreaWithoutWrapping) {
  struct Case {
    std::uint32_t sectors;
    std::uint32_t capacity;
  };
  for (const Case& c : {
           Case{2048, 0xE0000},  // 2048 x 512 - 0x20000
           Case{257, 512},
           // Below 256 sectors the reserved area is larger than the card: no room.
           Case{256, 0},
           Case{255, 0},
           Case{1, 0},
           Case{0, 0},
           // 4 GiB and more do not wrap in 32 bits.
           Case{0x800000, 0xFFFE0000},
           Case{0x900000, 0xFFFFFFFF},
           Case{0xFFFFFFFF, 0xFFFFFFFF},
       }) {
    EXPECT_EQ(ZEF_Ait_capacityOf(c.sectors), c.capacity) << c.sectors;
  }
}

}  // namespace
