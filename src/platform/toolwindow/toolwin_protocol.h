// The line protocol between Tarnlo and tarnlo-toolwin.exe, the helper that makes the tool-window
// calls inside Wine. Plain C++ with no OS header: the helper (cross-built) and the Linux backend
// compile the same file.
//
// The helper writes "ready tarnlo-toolwin 1" once it runs; then each request is one line and
// gets one answer line ("\n" ends a line; a "\r" before it is dropped):
//
//   find TEXT        ok H1 H2 ...   top-level windows whose title contains TEXT, system order
//   exists H         ok 1 | ok 0
//   hide H           ok 1 | ok 0
//   child H ID       ok C           C is 0 when H has no child with that id
//   settext H TEXT   ok 1 | ok 0    WM_SETTEXT, sent
//   click H ID       ok 1 | ok 0    the four click messages, posted
//   close H          ok 1 | ok 0    WM_CLOSE, posted
//   quit             ok             and the helper ends
//
// Anything else gets "err WHY". Fields are separated by one blank; H and ID are decimal. TEXT is
// the UTF-16 text with the printable ASCII characters other than "%" as they are and every other
// code unit (blanks included) as "%" and four hexadecimal digits, so any title, lone surrogates
// too, goes over exactly in one field; an empty TEXT is an empty field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/ait/tool_window.h"

inline constexpr std::string_view kZEF_ToolWinReady = "ready tarnlo-toolwin 1";

enum class ZEF_ToolWinOp { find, exists, hide, child, setText, click, close, quit };

struct ZEF_ToolWinRequest {
  ZEF_ToolWinOp op = ZEF_ToolWinOp::quit;
  ZEF_ToolWindow window = 0;
  int id = 0;
  std::u16string text;
};

struct ZEF_ToolWinAnswer {
  bool ok = false;
  std::vector<std::uint64_t> values;
  std::string error;  // when not ok
};

std::string ZEF_ToolWin_encodeText(std::u16string_view text);
// None for a "%" without four hexadecimal digits after it or a character outside the plain set.
std::optional<std::u16string> ZEF_ToolWin_decodeText(std::string_view text);

// The request line, without its line end.
std::string ZEF_ToolWin_formatRequest(const ZEF_ToolWinRequest& request);
std::optional<ZEF_ToolWinRequest> ZEF_ToolWin_parseRequest(std::string_view line);

// The helper's side: the answer line (without its line end) to one request line, carried out on
// `windows`; `quit` becomes true on "quit".
std::string ZEF_ToolWin_serve(ZEF_ToolWindows& windows, std::string_view line, bool* quit);

// Tarnlo's side: an answer line read back. A line that is neither "ok" with decimal values nor
// "err" gives not ok with the reason.
ZEF_ToolWinAnswer ZEF_ToolWin_parseAnswer(std::string_view line);
