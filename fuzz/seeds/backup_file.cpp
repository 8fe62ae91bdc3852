// Writes a starting corpus for fuzz_backup_file: a HID backup of the regions
// an update overwrites (client id and package named), one of a small
// device's whole memory, a disk device's files, and a cut and a newer-format
// file.
#include <cstdint>
#include <vector>

#include "common/seed_writer.h"
#include "machine/backup_file.h"
#include "zef_common/bytes.h"

namespace {

// Byte i is seed + 7 * i modulo 256, so seed 5 gives 5, 12, 19 and so on. The content is the same
// on every run, differs between seeds and repeats after 256 bytes.
std::vector<std::uint8_t> bytesOf(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_backup_file");
  if (!seeds.usable()) return 2;

  ZEF_BackupHeader hid;
  hid.kind = ZEF_BackupKind::hid;
  hid.layout = true;
  hid.model = 0x37315152;  // "RQ17"
  hid.firmware = 1046;
  hid.capacity = 0x40000;
  hid.dataDate = 1623715200;
  hid.createdAt = 1700000000;
  ZEF_BackupClientId id;
  // Filled first, so that the bytes after the four letters stay 0xFF.
  id.fill(0xFF);
  id[0] = 'T', id[1] = 'O', id[2] = 'L', id[3] = 'V';
  hid.clientId = id;
  hid.package = ZEF_BackupPackage{"demo.kpx", 7, {}};
  const auto sector = bytesOf(0x1000, 1);
  const auto boot = bytesOf(0x2000, 2);
  // Each region ends below the 0x40000 capacity; the last runs from 0x21000 to 0x22000.
  const std::vector<ZEF_BackupRegionIn> update = {
      {ZEF_BackupRegionKind::memory, 0x0, 0, "boot", boot},
      {ZEF_BackupRegionKind::memory, 0x1E000, 0, "main settings", sector},
      {ZEF_BackupRegionKind::memory, 0x21000, 0, "gps data", sector}};
  const auto updateFile = ZEF_Backup_build(hid, update);
  // The cut and the newer seed are both derived from this file, so without it the run ends with 1.
  if (!updateFile) return 1;
  seeds.put("hid-update", *updateFile);
  seeds.put("hid-cut", std::span(*updateFile).first(updateFile->size() / 2));
  std::vector<std::uint8_t> newer = *updateFile;
  // Only the two version bytes of the copy change, to 02 00; all else stays as built.
  zef::bytes::setLe16(newer, ZEF_BackupFormat::kVersionAt, 2);
  seeds.put("hid-newer", newer);

  // Model, firmware, layout flag and times carry over from the update header. The capacity shrinks
  // to 0x4000 so that the single region from address 0 covers it exactly.
  ZEF_BackupHeader whole = hid;
  whole.scope = ZEF_BackupScope::whole;
  whole.capacity = 0x4000;
  whole.clientId.reset();
  whole.package.reset();
  const auto memory = bytesOf(0x4000, 3);
  const std::vector<ZEF_BackupRegionIn> all = {
      {ZEF_BackupRegionKind::memory, 0x0, 0, "memory", memory}};
  // A refused build here only leaves this seed out.
  if (const auto file = ZEF_Backup_build(whole, all)) seeds.put("hid-whole", *file);

  ZEF_BackupHeader disk;
  disk.kind = ZEF_BackupKind::disk;
  disk.model = 0x30325152;  // "RQ20"
  disk.capacity = 0x1000000;
  const auto voice = bytesOf(700, 4);
  const auto set = bytesOf(256, 5);
  // File regions go by name with address 0; the last one has no content, which covers the
  // zero-length case.
  const std::vector<ZEF_BackupRegionIn> files = {
      {ZEF_BackupRegionKind::file, 0, 0, "set.dat", set},
      {ZEF_BackupRegionKind::file, 0, 0, "voice.dat", voice},
      {ZEF_BackupRegionKind::file, 0, 0, "upbuf.dat", {}}};
  if (const auto file = ZEF_Backup_build(disk, files)) seeds.put("disk-files", *file);
  return seeds.finish();
}
