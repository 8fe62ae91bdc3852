// Fuzzes the reader of the dashcam tool's "DiskInfo.ini": any text gives one
// of its codes, the same twice over, and a found value is the one the
// found line's text gives.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/check.h"
#include "machine/ait/ait_ini.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> text(data, size);
  std::uint32_t value = 0x5A5A5A5A;
  const int result = ZEF_Ini_part0SizeOf(text, &value);
  check(result == ZEF_INI_OK || result == ZEF_INI_NO_SECTION || result == ZEF_INI_NO_KEY ||
        result == ZEF_INI_EMPTY_VALUE);
  // The value is set once the key is found, and only then.
  if (result == ZEF_INI_NO_SECTION || result == ZEF_INI_NO_KEY) check(value == 0x5A5A5A5A);
  if (result == ZEF_INI_EMPTY_VALUE) check(value == 0);

  std::uint32_t again = 0;
  check(ZEF_Ini_part0SizeOf(text, &again) == result);
  if (result == ZEF_INI_OK) check(again == value);

  // What follows the first section's "Size=" line cannot change it. (A last
  // line without its line feed keeps its trailing blanks, so only a text
  // that ends with one is continued.)
  if (result == ZEF_INI_OK && size > 0 && data[size - 1] == '\n') {
    std::uint32_t longer = 0;
    std::vector<std::uint8_t> more(text.begin(), text.end());
    const char tail[] = "\n[Part_0]\nSize=1\n";
    more.insert(more.end(), tail, tail + sizeof tail - 1);
    check(ZEF_Ini_part0SizeOf(more, &longer) == ZEF_INI_OK);
    check(longer == value);
  }
  return 0;
}
