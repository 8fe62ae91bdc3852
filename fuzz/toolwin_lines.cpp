// Fuzzes the line protocol between Tarnlo and its tool-window helper: the
// helper's request reader and answers (over windows that hold whatever title
// the dashcam tool gave), Tarnlo's answer reader, and the text form of window
// titles. Any title goes over in one field and comes back the same; a request
// taken is written again as the same request; every answer the helper gives
// reads back on Tarnlo's side.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "platform/toolwindow/toolwin_protocol.h"

using fuzz::check;

namespace {

// Windows 1..3, all with the title the input gives; window 2 has child 7.
class Windows final : public ZEF_ToolWindows {
 public:
  explicit Windows(std::u16string title) : title_(std::move(title)) {}
  bool launch(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
  bool needsFirstStart() override { return false; }
  bool mayHaveOpenWindows() override { return true; }
  std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) override {
    if (title_.find(part) == std::u16string::npos) return {};
    return {1, 2, 3};
  }
  bool exists(ZEF_ToolWindow w) override { return w >= 1 && w <= 3; }
  bool hide(ZEF_ToolWindow w) override { return exists(w); }
  ZEF_ToolWindow child(ZEF_ToolWindow w, int id) override { return w == 2 && id == 7 ? 20 : 0; }
  bool setText(ZEF_ToolWindow w, std::u16string_view text) override {
    if (!exists(w) && w != 20) return false;
    title_ = text;
    return true;
  }
  bool postClick(ZEF_ToolWindow w, int) override { return w == 20; }
  bool close(ZEF_ToolWindow w) override { return exists(w); }
  std::u16string toolPath(const std::filesystem::path&) override { return u"Z:\\"; }

 private:
  std::u16string title_;
};

bool oneField(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  // The bytes as UTF-16 code units (lone surrogates and all).
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  const std::string encoded = ZEF_ToolWin_encodeText(units);
  check(oneField(encoded));
  const auto decoded = ZEF_ToolWin_decodeText(encoded);
  check(decoded && *decoded == units);

  // The helper's side.
  if (const auto request = ZEF_ToolWin_parseRequest(line)) {
    const std::string again = ZEF_ToolWin_formatRequest(*request);
    const auto reread = ZEF_ToolWin_parseRequest(again);
    check(reread && reread->op == request->op && reread->text == request->text);
    if (request->op != ZEF_ToolWinOp::find) check(reread->window == request->window);
    check(reread->id == request->id);
  }
  Windows windows(units);
  bool quit = false;
  const std::string answer = ZEF_ToolWin_serve(windows, line, &quit);
  check(answer.find('\n') == std::string::npos);
  const ZEF_ToolWinAnswer read = ZEF_ToolWin_parseAnswer(answer);
  check(read.ok == (answer.rfind("ok", 0) == 0));
  if (!read.ok) check(answer == "err bad request" && !read.error.empty());

  // Tarnlo's side, over any line.
  const ZEF_ToolWinAnswer any = ZEF_ToolWin_parseAnswer(line);
  check(any.ok == any.error.empty());
  if (!any.ok) check(any.values.empty());
  return 0;
}
