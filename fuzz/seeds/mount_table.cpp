// Writes a starting corpus for fuzz_mount_table: tables as the kernel writes
// them, with escaped blanks and backslashes in mount points.
#include "common/seed_writer.h"

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_mount_table");
  if (!seeds.usable()) return 2;
  seeds.put("system", std::string_view("sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
                                       "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                                       "/dev/vda1 / ext4 rw,relatime 0 0\n"));
  seeds.put("usb", std::string_view(
                       "/dev/sdb1 /media/user/GPS\\040DRIVE vfat rw,nosuid,nodev,uid=1000 0 0\n"
                       "/dev/sdc /media/user/back\\134slash\\011tab vfat ro 0 0\n"
                       "/dev/sdd\t/mnt/x\tvfat\trw\t0\t0"));
  seeds.put("short-lines", std::string_view("only two\n\n   \n/dev/sde /m vfat\n"));
  return seeds.finish();
}
