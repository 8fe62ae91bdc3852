/*
 * Turns window requests and their answers into single text lines and back, for both ends of the
 * helper's pipe. One table of operations drives formatting and parsing alike, so both directions
 * agree on names, field counts and field order. The calling side formats a request and parses the
 * answer; the helper's side parses the request, makes the window call and words the answer.
 * Nothing is kept between calls, and malformed input comes back as an empty optional or an answer
 * that is not ok.
 */
#include "platform/toolwindow/toolwin_protocol.h"

#include <charconv>
#include <utility>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// A blank separates fields and "%" opens an escape, so neither may stand for itself inside a text.
bool plain(char16_t unit) { return unit > u' ' && unit < 0x7F && unit != u'%'; }

// Takes both letter cases, though the encoder writes upper case only; -1 marks any other
// character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives at least one field, even for an empty line, so callers may read fields[0] unchecked.
// Blanks are not merged: "find " splits into "find" and "", which is how an empty text travels.
// The views point into `line` and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t blank = line.find(' ');
    fields.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) return fields;
    line.remove_prefix(blank + 1);
  }
}

// The number must fill the whole field: "12x" fails, and so does a value too large for Number.
template <class Number>
bool parseNumber(std::string_view text, Number* out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

struct OpName {
  ZEF_ToolWinOp op;
  std::string_view name;
  int fields;  // after the name: window, then id or text
  bool hasId;
  bool hasText;
};

// The one field of "find" is its text, not a window, so formatting and parsing both treat that
// operation apart.
constexpr OpName kOps[] = {
    {ZEF_ToolWinOp::find, "find", 1, false, true},
    {ZEF_ToolWinOp::exists, "exists", 1, false, false},
    {ZEF_ToolWinOp::hide, "hide", 1, false, false},
    {ZEF_ToolWinOp::child, "child", 2, true, false},
    {ZEF_ToolWinOp::setText, "settext", 2, false, true},
    {ZEF_ToolWinOp::click, "click", 2, true, false},
    {ZEF_ToolWinOp::close, "close", 1, false, false},
    {ZEF_ToolWinOp::quit, "quit", 0, false, false},
};

const OpName& opName(ZEF_ToolWinOp op) {
  for (const OpName& entry : kOps) {
    if (entry.op == op) return entry;
  }
  // Falls back to the last entry, so "quit" has to stay at the end of the table.
  return kOps[std::size(kOps) - 1];
}

// The "\n" has to go first, since only then is the "\r" of a "\r\n" at the end.
std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Flags come through here too: a bool converts to 1 or 0.
std::string okValue(std::uint64_t value) { return "ok " + std::to_string(value); }

}  // namespace

std::string ZEF_ToolWin_encodeText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (plain(unit)) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    out.push_back('%');
    // Highest four bits first: a blank, 0x0020, gives 0, 0, 2, 0 and so "%0020".
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
  }
  return out;
}

std::optional<std::u16string> ZEF_ToolWin_decodeText(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      if (!plain(static_cast<unsigned char>(c))) return std::nullopt;
      out.push_back(static_cast<char16_t>(c));
      continue;
    }
    // An escape takes five characters counted from the "%"; this check keeps text[i + k] in range.
    if (text.size() - i < 5) return std::nullopt;
    unsigned unit = 0;
    for (std::size_t k = 1; k <= 4; ++k) {
      const int digit = hexValue(text[i + k]);
      if (digit < 0) return std::nullopt;
      // For "%00E9" the unit goes 0, 0, 0xE, 0xE9.
      unit = unit << 4 | static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<char16_t>(unit));
    // Passes the four digits; the loop's own step passes the "%".
    i += 4;
  }
  return out;
}

std::string ZEF_ToolWin_formatRequest(const ZEF_ToolWinRequest& request) {
  const OpName& entry = opName(request.op);
  std::string line(entry.name);
  if (request.op == ZEF_ToolWinOp::find) return line + " " + ZEF_ToolWin_encodeText(request.text);
  // The order here must match the parser's: window 66 and id 7 give "click 66 7".
  if (entry.fields >= 1) line += " " + std::to_string(request.window);
  if (entry.hasId) line += " " + std::to_string(request.id);
  if (entry.hasText) line += " " + ZEF_ToolWin_encodeText(request.text);
  return line;
}

std::optional<ZEF_ToolWinRequest> ZEF_ToolWin_parseRequest(std::string_view line) {
  const std::vector<std::string_view> fields = splitFields(withoutLineEnd(line));
  for (const OpName& entry : kOps) {
    if (fields[0] != entry.name) continue;
    // The count must be exact, so "hide" and "hide 5 6" are both refused. It also keeps each
    // fields[next++] below in range.
    if (fields.size() != static_cast<std::size_t>(entry.fields) + 1) return std::nullopt;
    ZEF_ToolWinRequest request;
    request.op = entry.op;
    std::size_t next = 1;
    if (entry.op != ZEF_ToolWinOp::find && entry.fields >= 1) {
      if (!parseNumber(fields[next++], &request.window)) return std::nullopt;
    }
    if (entry.hasId && !parseNumber(fields[next++], &request.id)) return std::nullopt;
    if (entry.hasText) {
      std::optional<std::u16string> text = ZEF_ToolWin_decodeText(fields[next++]);
      if (!text) return std::nullopt;
      request.text = std::move(*text);
    }
    return request;
  }
  return std::nullopt;
}

std::string ZEF_ToolWin_serve(ZEF_ToolWindows& windows, std::string_view line, bool* quit) {
  const std::optional<ZEF_ToolWinRequest> parsed = ZEF_ToolWin_parseRequest(line);
  if (!parsed) return "err bad request";
  const ZEF_ToolWinRequest& r = *parsed;
  switch (r.op) {
    case ZEF_ToolWinOp::find: {
      std::string answer = "ok";
      // Without a match the answer stays a bare "ok", which reads back as success with no values.
      for (ZEF_ToolWindow window : windows.findByTitle(r.text)) {
        answer += " " + std::to_string(window);
      }
      return answer;
    }
    case ZEF_ToolWinOp::exists:
      return okValue(windows.exists(r.window));
    case ZEF_ToolWinOp::hide:
      return okValue(windows.hide(r.window));
    case ZEF_ToolWinOp::child:
      return okValue(windows.child(r.window, r.id));
    case ZEF_ToolWinOp::setText:
      return okValue(windows.setText(r.window, r.text));
    case ZEF_ToolWinOp::click:
      return okValue(windows.postClick(r.window, r.id));
    case ZEF_ToolWinOp::close:
      return okValue(windows.close(r.window));
    case ZEF_ToolWinOp::quit:
      // Only ever set to true here, so the caller has to start it as false; null is allowed.
      if (quit != nullptr) *quit = true;
      return "ok";
  }
  return "err bad request";
}

ZEF_ToolWinAnswer ZEF_ToolWin_parseAnswer(std::string_view line) {
  line = withoutLineEnd(line);
  ZEF_ToolWinAnswer answer;
  const std::vector<std::string_view> fields = splitFields(line);
  if (fields[0] == "err") {
    // The reason starts after the four characters of "err ": "err bad request" gives "bad
    // request", while a bare "err" gets the stock text.
    answer.error = line.size() > 4 ? std::string(line.substr(4)) : "the helper gave an error";
    return answer;
  }
  if (fields[0] != "ok") {
    answer.error = "not an answer: " + std::string(line.substr(0, 80));
    return answer;
  }
  for (std::size_t i = 1; i < fields.size(); ++i) {
    std::uint64_t value = 0;
    if (!parseNumber(fields[i], &value)) {
      answer.error = "not an answer: " + std::string(line.substr(0, 80));
      // Values read before the bad field are dropped, so an answer that is not ok carries none.
      answer.values.clear();
      return answer;
    }
    answer.values.push_back(value);
  }
  // Set last, once every field has proved to be a number.
  answer.ok = true;
  return answer;
}
