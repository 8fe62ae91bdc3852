// Writes a starting corpus for fuzz_toolwin_lines: each request of the
// helper's protocol, answers of both kinds, and a title in UTF-16.
#include "common/seed_writer.h"

namespace {

constexpr const char* kTexts[] = {
    "find DashCam%0020Tool",
    "find ",
    "exists 1",
    "hide 2",
    "child 2 7",
    "settext 20 Z:%005Cfirmware%005Cupdate.bin",
    "click 20 1001",
    "close 1",
    "quit",
    "ok 1 2 3\r\n",
    "ok",
    "err no such window",
    "ok 18446744073709551616",
    "child 2 -7",
    "find %D800%zz",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_toolwin_lines");
  if (!seeds.usable()) return 2;
  int n = 0;
  for (const char* text : kTexts) seeds.put(std::to_string(n++), std::string_view(text));
  const char16_t title[] = u"行车记录仪 升级工具 v2";
  seeds.put("title", std::span(reinterpret_cast<const std::uint8_t*>(title), sizeof title - 2));
  return seeds.finish();
}
