/*
 * Checks the path of a log call from the macro through formatting to a replaceable sink. A printed
 * message is formatted, cut to a maximum length, freed of one line ending and passed on with the
 * last part of its source path. The fixture installs a sink that stores records, so its tests
 * compare single fields, while the tests of the written line capture the standard streams. The
 * sink is shared by the whole process, so whoever replaces it has to put one back.
 */
#include "zef_common/log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Owns its strings, because the sink receives views that need not outlive the call.
struct Record {
  std::string file;
  int line;
  std::string function;
  ZEF_LogLevel level;
  std::string message;
};

// Captures records for one test and puts the previous sink back afterwards.
class LogCapture : public ::testing::Test {
 protected:
  // Setting a sink returns the one before it, which is kept for TearDown. The lambda holds this,
  // so it must be taken out again before the fixture is destroyed.
  void SetUp() override {
    previous_ = ZEF_Log_setSink([this](std::string_view file, int line, std::string_view function,
                                       ZEF_LogLevel level, std::string_view message) {
      records_.push_back(
          {std::string(file), line, std::string(function), level, std::string(message)});
    });
  }
  void TearDown() override { ZEF_Log_setSink(previous_); }

  std::vector<Record> records_;

 private:
  ZEF_LogSink previous_;
};

}  // namespace

TEST_F(LogCapture, MacroSuppliesCallSiteAtInfo) {
  // The macro call has to stay on the very next line, or the expected number is wrong.
  const int line = __LINE__ + 1;
  ZEF_LOG("region %s at %d", "gps", 4096);
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].file, "log_test.cpp");
  EXPECT_EQ(records_[0].line, line);
  // GoogleTest puts the body of a test into a method of this name.
  EXPECT_EQ(records_[0].function, "TestBody");
  EXPECT_EQ(records_[0].level, ZEF_LOG_INFO);
  EXPECT_EQ(records_[0].message, "region gps at 4096");
}

TEST_F(LogCapture, TrailingNewlineHandling) {
  struct Case {
    const char* text;
    const char* logged;
  };
  // One "\n" or "\r\n" is removed from the end and no more: "two\n\n" keeps its first newline, and
  // a lone "\r" stays.
  const Case cases[] = {
      {"done\r\n", "done"},
      {"\n", ""},
      {"\r\n", ""},
      {"two\n\n", "two\n"},
      {"cr only\r", "cr only\r"},
      {"mid\nline", "mid\nline"},
      {"", ""},
  };
  for (const Case& c : cases) {
    records_.clear();
    // The text goes through "%s" so that it is never read as a format itself.
    ZEF_Log_print("f.cpp", 1, "fn", "%s", c.text);
    ASSERT_EQ(records_.size(), 1u) << c.text;
    EXPECT_EQ(records_[0].message, c.logged) << "input: " << c.text;
  }
}

TEST_F(LogCapture, SourcePathReducedToLastPart) {
  struct Case {
    const char* path;
    const char* file;
  };
  // Both slashes separate, and the last of either kind counts, as the mixed path shows. A path
  // that ends in one leaves an empty name.
  const Case cases[] = {
      {"src\\machine\\hid_writer.cpp", "hid_writer.cpp"},
      {"src/machine/hid_writer.cpp", "hid_writer.cpp"},
      {"C:\\build/mixed\\x.cpp", "x.cpp"},
      {"plain.cpp", "plain.cpp"},
      {"ends\\", ""},
  };
  for (const Case& c : cases) {
    records_.clear();
    ZEF_Log_print(c.path, 1, "fn", "m");
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].file, c.file) << c.path;
  }
}

TEST_F(LogCapture, LongMessageCutTo4095) {
  // With the newline this makes 5001 characters; the cut keeps the first 4095, all of them
  // letters.
  const std::string big(5000, 'a');
  ZEF_Log_print("f.cpp", 1, "fn", "%s\n", big.c_str());
  ASSERT_EQ(records_.size(), 1u);
  // The cut happens before the newline rule, so nothing else is removed.
  EXPECT_EQ(records_[0].message, std::string(4095, 'a'));

  records_.clear();
  // 4094 letters and the newline fill the 4095 exactly, so the newline survives the cut and is
  // then removed by the newline rule.
  ZEF_Log_print("f.cpp", 1, "fn", "%s\n", std::string(4094, 'b').c_str());
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].message, std::string(4094, 'b'));
}

TEST(Log, LevelNames) {
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_VERBOSE), "VERBOSE");
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_DEBUG), "DEBUG");
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_INFO), "INFO");
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_WARN), "WARN");
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_ERROR), "ERROR");
  EXPECT_STREQ(ZEF_Log_levelName(ZEF_LOG_CRITICAL), "CRITICAL");
}

TEST(Log, DefaultSinkLineFormat) {
  // Null selects the default sink, which writes to standard output.
  ZEF_Log_setSink(nullptr);
  testing::internal::CaptureStdout();
  ZEF_Log_print("a\\b\\w.cpp", 42, "writeBoot", "wrote %d bytes\r\n", 512);
  ZEF_Log_print("a_rather_long_name.cpp", 123456, "a_function_name_longer_than_twenty", "x");
  const std::string out = testing::internal::GetCapturedStdout();
  // The file, line and function are padded on the left to at least 8, 5 and 20 characters. These
  // are minimum widths: the second record is longer in all three and is not cut.
  EXPECT_EQ(out,
            "[   w.cpp][   42][           writeBoot][INFO]: wrote 512 bytes\n"
            "[a_rather_long_name.cpp][123456][a_function_name_longer_than_twenty][INFO]: x\n");
}

TEST(Log, LineSinkWritesTheSameLineElsewhere) {
  ZEF_Log_setSink(ZEF_Log_lineSink(stderr));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Standard output is captured as well, to show that the line goes to the given stream alone.
  ZEF_Log_print("w.cpp", 7, "f", "moved");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[   w.cpp][    7][                   f][INFO]: moved\n");
  // Without this, later tests would go on logging to stderr.
  ZEF_Log_setSink(nullptr);
}
