// The helper's line protocol: texts survive the trip exactly, malformed lines are refused, and a
// request served on a backend reaches the right call with the right arguments.

#include "platform/toolwindow/toolwin_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ToolWinText, EncodesEveryUnitExactlyAndBack) {
  struct Case {
    std::u16string text;
    std::string line;
  };
  // Printable ASCII stays as it is, except for the blank and "%", which would be taken for a
  // separator and an escape. Other UTF-16 units become "%" and four hex digits, so U+1F600 takes
  // two escapes, D83D and DE00. The last row marks the upper edge: "~" (7E) stays and 7F is
  // escaped. Its zero unit is built by count because a plain literal would end there.
  const Case cases[] = {
      {u"", ""},
      {u"AIT DownloadTool  4.2.4.3", "AIT%0020DownloadTool%0020%00204.2.4.3"},
      {u"Z:\\media\\card\\SD_UpdateDV.bin", "Z:\\media\\card\\SD_UpdateDV.bin"},
      {u"100%", "100%0025"},
      {u"a\nb\r\t", "a%000Ab%000D%0009"},
      {u"\u4E2D\u6587", "%4E2D%6587"},
      {u"\U0001F600", "%D83D%DE00"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "%D800x"},  // a lone surrogate stays
      {std::u16string(1, u'\0') + u"~\x7F", "%0000~%007F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEF_ToolWin_encodeText(c.text), c.line);
    EXPECT_EQ(ZEF_ToolWin_decodeText(c.line), c.text) << c.line;
    EXPECT_EQ(ZEF_ToolWin_decodeText(ZEF_ToolWin_encodeText(c.text)), c.text);
  }
}

TEST(ToolWinText, RefusesWhatNoEncoderWrites) {
  // These are escapes cut short, digits that are not hex, blanks and tabs left bare, a byte above
  // ASCII, and a sign that a lenient number parser would accept as part of the four digits.
  for (std::string_view bad : {"%12", "abc%", "%zzzz", "%00G0", "a b", "a\tb", "\x80", "%-123"}) {
    EXPECT_FALSE(ZEF_ToolWin_decodeText(bad).has_value()) << bad;
  }
  EXPECT_EQ(ZEF_ToolWin_decodeText("%00e9"), std::u16string(u"\u00e9"));  // either case
}

TEST(ToolWinRequest, EveryRequestGoesOverAndBack) {
  // The window 18446744073709551615 is the largest 64-bit value and must survive the trip. The
  // rows with empty text matter because "find" alone is refused: the formatted line has to keep
  // the blank after the word.
  const ZEF_ToolWinRequest requests[] = {
      {ZEF_ToolWinOp::find, 0, 0, u"AIT DownloadTool  4.2.4.3"},
      {ZEF_ToolWinOp::find, 0, 0, u""},
      {ZEF_ToolWinOp::exists, 65616, 0, {}},
      {ZEF_ToolWinOp::hide, 18446744073709551615ull, 0, {}},
      {ZEF_ToolWinOp::child, 65616, 1039, {}},
      {ZEF_ToolWinOp::setText, 131150, 0, u"Z:\\tmp\\a b\\SD_UpdateDV.bin"},
      {ZEF_ToolWinOp::setText, 131150, 0, u""},
      {ZEF_ToolWinOp::click, 131142, 1038, {}},
      {ZEF_ToolWinOp::close, 65616, 0, {}},
      {ZEF_ToolWinOp::quit, 0, 0, {}},
  };
  for (const ZEF_ToolWinRequest& request : requests) {
    const std::string line = ZEF_ToolWin_formatRequest(request);
    SCOPED_TRACE(line);
    // A request is one line, so a line break inside it would be read as the start of another.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto parsed = ZEF_ToolWin_parseRequest(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->op, request.op);
    EXPECT_EQ(parsed->window, request.window);
    EXPECT_EQ(parsed->id, request.id);
    EXPECT_EQ(parsed->text, request.text);
    // A line end left on by the reader must not spoil the last field.
    EXPECT_TRUE(ZEF_ToolWin_parseRequest(line + "\r\n").has_value());
  }
  EXPECT_EQ(ZEF_ToolWin_formatRequest({ZEF_ToolWinOp::child, 7, 1039, {}}), "child 7 1039");
  EXPECT_EQ(ZEF_ToolWin_formatRequest({ZEF_ToolWinOp::click, 9, 1038, {}}), "click 9 1038");
}

TEST(ToolWinRequest, RefusesMalformedLines) {
  // The grammar is strict: lower-case words, one blank between fields, no leading blank and the
  // exact number of fields. 18446744073709551616 is 2^64, one more than a window can hold, and
  // must be refused instead of wrapping to 0. "settext 1" lacks the blank that introduces even an
  // empty text.
  for (std::string_view bad : {"",
                               "frob 1",
                               "find",
                               "find a b",
                               "exists",
                               "exists x",
                               "exists 1 2",
                               "exists -1",
                               "child 1",
                               "child x 5",
                               "child 1 5 6",
                               "child 1 1039x",
                               "settext 1",
                               "settext 1 a b",
                               "settext 1 %zz",
                               "click 1",
                               "close",
                               "quit now",
                               "hide 18446744073709551616",
                               "FIND a",
                               " find a",
                               "child  1 5"}) {
    EXPECT_FALSE(ZEF_ToolWin_parseRequest(bad).has_value()) << bad;
  }
}

// Records the calls made through the seam and answers from a script.
class RecordingWindows final : public ZEF_ToolWindows {
 public:
  bool launch(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
  bool needsFirstStart() override { return false; }
  bool mayHaveOpenWindows() override { return true; }
  std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) override {
    // The text is encoded again for the record, so the expected calls show its standard form,
    // whichever way the request spelled it.
    calls.push_back("find " + ZEF_ToolWin_encodeText(part));
    return found;
  }
  // The script knows window 7 as the tool, 11 as the text field and 12 as the button. Other
  // numbers answer false, which lets a test tell a passed-on result from a fixed one.
  bool exists(ZEF_ToolWindow w) override { return note("exists", w, 0, w == 7); }
  bool hide(ZEF_ToolWindow w) override { return note("hide", w, 0, w == 7); }
  ZEF_ToolWindow child(ZEF_ToolWindow w, int id) override {
    note("child", w, id, true);
    // Zero stands for "no such control" and reaches the client as "ok 0".
    return id == 1039 ? 11 : 0;
  }
  bool setText(ZEF_ToolWindow w, std::u16string_view text) override {
    calls.push_back("settext " + std::to_string(w) + " " + ZEF_ToolWin_encodeText(text));
    return w == 11;
  }
  bool postClick(ZEF_ToolWindow w, int id) override { return note("click", w, id, w == 12); }
  bool close(ZEF_ToolWindow w) override { return note("close", w, 0, true); }
  std::u16string toolPath(const std::filesystem::path&) override { return {}; }

  // Records the call before handing back the scripted result, so a call that answers false is seen
  // as well. An id of 0 is left out, giving "exists 7" but "child 7 1039".
  bool note(const std::string& what, ZEF_ToolWindow w, int id, bool result) {
    calls.push_back(what + " " + std::to_string(w) + (id ? " " + std::to_string(id) : ""));
    return result;
  }
  std::vector<ZEF_ToolWindow> found;
  std::vector<std::string> calls;
};

TEST(ToolWinServe, EachRequestReachesItsCallAndAnswersItsResult) {
  RecordingWindows windows;
  windows.found = {7, 65616};
  struct Case {
    std::string request;
    std::string answer;
    std::string call;  // empty: no call
  };
  // A call that answers false is still a served request: "exists 8" gives "ok 0", and "err" is
  // kept for lines that do not parse. In the first settext row %005C decodes to a backslash, which
  // the record then shows bare. "launch" is a method of the backend but not a request of the
  // protocol, so it must not reach it.
  const Case cases[] = {
      {"find AIT%0020DownloadTool", "ok 7 65616", "find AIT%0020DownloadTool"},
      {"exists 7", "ok 1", "exists 7"},
      {"exists 8", "ok 0", "exists 8"},
      {"hide 7", "ok 1", "hide 7"},
      {"child 7 1039", "ok 11", "child 7 1039"},
      {"child 7 1040", "ok 0", "child 7 1040"},
      {"settext 11 Z:%005Ca%0020b", "ok 1", "settext 11 Z:\\a%0020b"},  // escaped or not
      {"settext 11 ", "ok 1", "settext 11 "},
      {"click 12 1038", "ok 1", "click 12 1038"},
      {"close 7\r", "ok 1", "close 7"},
      {"child 7", "err bad request", ""},
      {"launch Z:%005Ctool.exe", "err bad request", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Without this the calls of earlier rows would pile up and the comparison with a single call
    // would fail.
    windows.calls.clear();
    bool quit = false;
    EXPECT_EQ(ZEF_ToolWin_serve(windows, c.request, &quit), c.answer);
    EXPECT_FALSE(quit);
    if (c.call.empty()) {
      EXPECT_TRUE(windows.calls.empty());
    } else {
      EXPECT_EQ(windows.calls, std::vector<std::string>{c.call});
    }
  }
  windows.found.clear();
  // No windows found is a success without values, not an error. The null pointer shows that a
  // caller may leave out the quit flag for such a request.
  EXPECT_EQ(ZEF_ToolWin_serve(windows, "find x", nullptr), "ok");
  bool quit = false;
  EXPECT_EQ(ZEF_ToolWin_serve(windows, "quit", &quit), "ok");
  // Quitting is reported through the flag alone; the answer is the same plain "ok".
  EXPECT_TRUE(quit);
}

TEST(ToolWinAnswer, ReadsValuesAndRefusesTheRest) {
  struct Case {
    std::string line;
    bool ok;
    std::vector<std::uint64_t> values;
  };
  // Values are taken whole or not at all: "ok 1  2" yields none, although its first number is
  // readable. The "ready" line is not an answer and is refused like an error.
  const Case cases[] = {
      {"ok", true, {}},
      {"ok 1", true, {1}},
      {"ok 7 65616 18446744073709551615\r", true, {7, 65616, 18446744073709551615ull}},
      {"err bad request", false, {}},
      {"err", false, {}},
      {"ready tarnlo-toolwin 1", false, {}},
      {"ok x", false, {}},
      {"ok 1  2", false, {}},
      {"ok -1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ZEF_ToolWinAnswer answer = ZEF_ToolWin_parseAnswer(c.line);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.values, c.values);
    // A refused line must give a reason even when it brings none, as with a bare "err" or an empty
    // line.
    EXPECT_EQ(answer.error.empty(), c.ok);
  }
  // The text after "err " is passed on without the word itself.
  EXPECT_EQ(ZEF_ToolWin_parseAnswer("err line too long").error, "line too long");
}

}  // namespace
