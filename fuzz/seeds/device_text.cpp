// Writes a starting corpus for fuzz_device_text: one text of each device
// kind, the simulators' with options.
#include "common/seed_writer.h"

namespace {

constexpr const char* kTexts[] = {
    "hid",
    "hid:/dev/hidraw3",
    "disk:/media/user/GPS",
    "ait:/media/user/DASHCAM",
    "sim-hid:image.bin,capacity=0x800000,pace=usb-fs,unplug-after=5",
    "sim-disk:folder,vendor=JL  DEVI,mode=file,log=log.jsonl",
    "disk:",
    "usb:1",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_device_text");
  if (!seeds.usable()) return 2;
  int n = 0;
  for (const char* text : kTexts) seeds.put(std::to_string(n++), std::string_view(text));
  return seeds.finish();
}
