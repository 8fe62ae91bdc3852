// Writes a starting corpus for fuzz_sim_options: the simulators' device
// texts with every option each takes, and a few that are refused.
#include "common/seed_writer.h"

namespace {

constexpr const char* kTexts[] = {
    "sim-hid:image.bin",
    "sim-hid:image.bin,capacity=0x800000,firmware=1046,log=log.jsonl,pace=usb-fs",
    "sim-hid:i,unplug-after=12,stall-after=40,corrupt-ack=3,corrupt-write=2",
    "sim-hid:i,capacity=4194304,capacity=1",
    "sim-disk:folder",
    "sim-disk:folder,vendor=JL  DEVI,mode=file,memory=memory.bin,log=log.jsonl",
    "sim-disk:f,mode=command,corrupt-file=main.dat",
    "sim-disk:,mode=file",
    "sim-hid:x,novalue",
};

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_sim_options");
  if (!seeds.usable()) return 2;
  int n = 0;
  for (const char* text : kTexts) seeds.put(std::to_string(n++), std::string_view(text));
  return seeds.finish();
}
