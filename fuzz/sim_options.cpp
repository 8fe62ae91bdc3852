// Fuzzes the device simulators' option texts ("sim-hid:IMAGE,key=value,..."
// and "sim-disk:FOLDER,...") and the shared walk over "NAME:FIRST,k=v,...".
// A text is taken or refused with a reason; what is taken keeps its rules:
// a first item, each key once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/check.h"
#include "platform/sim/disk_sim_options.h"
#include "platform/sim/hid_sim_options.h"
#include "platform/sim/sim_option_text.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto hid = ZEF_SimHid_parseOptions(text);
  if (hid) {
    check(ZEF_SimHid_isSpec(text) == 1);
    check(!hid->image.empty());
  } else {
    check(!hid.error().empty());
  }
  const auto disk = ZEF_SimDisk_parseOptions(text);
  if (disk) {
    check(ZEF_SimDisk_isSpec(text) == 1);
    check(!disk->folder.empty());
  } else {
    check(!disk.error().empty());
  }
  check(!(hid && disk));  // one text names one kind

  // The walk itself: keys arrive once each, non-empty, in order.
  std::set<std::string> keys;
  bool refused = false;
  const auto first = ZEF_SimOptions_parse(
      text, "no first item", [&](std::string_view key, std::string_view value) {
        check(!key.empty());
        check(key.find(',') == std::string_view::npos && value.find(',') == std::string_view::npos);
        check(keys.emplace(key).second);
        if (key == "refuse") {
          refused = true;
          return ZEF_Result<void>{ZEF_Failure{"refused"}};
        }
        return ZEF_Result<void>{};
      });
  if (first) {
    check(!first->empty() && first->find(',') == std::string::npos);
    check(!refused);
  } else {
    check(!first.error().empty());
  }
  return 0;
}
