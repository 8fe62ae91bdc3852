// Writes a starting corpus for fuzz_disk_files: drives in command mode (a
// valid "main.dat", "apn.dat" and "set.dat", and a drive with none) and in
// file mode (a marked "set.dat" and the four data files, "data.dat" with a
// version word), in the parts form of common/named_parts.h.
#include <array>
#include <cstdint>
#include <vector>

#include "common/named_parts.h"
#include "common/seed_writer.h"
#include "machine/device_records.h"
#include "machine/disk/disk_protocol.h"
#include "zef_common/bytes.h"
#include "zef_common/mem.h"

namespace {

// Part indexes, in the target's order.
enum : std::uint8_t { upbuf, mainFile, apnFile, setFile, oled, voice, radar, gpsData };

// Builds a 256-byte settings page whose first word is the byte sum of the kZEF_DiskSettingsSummed
// bytes that follow it. An unmarked page still gets a correct sum, so the marker is all it lacks.
std::vector<std::uint8_t> settingsPage(bool marked) {
  std::vector<std::uint8_t> page(256, 0);
  // Starts at 4 to leave room for the sum. Values wrap at 256: byte 100 holds 300 - 256 = 44.
  for (std::size_t i = 4; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 3);
  page[4] = 'R', page[5] = 'Q', page[6] = '2', page[7] = '0';
  if (marked) zef::bytes::setLe32(page, kZEF_DiskSettingsMarkerAt, kZEF_RecordMarker);
  // Has to come after the model letters and the marker, since a later change to a summed byte
  // would make the sum wrong.
  zef::bytes::setLe32(page, 0,
                      ZEF_Mem_byteSum(std::span(page).subspan(4, kZEF_DiskSettingsSummed)));
  return page;
}

// Lays the values out low byte first whatever the host's byte order: 1600000000 is 0x5F5E1000 and
// becomes 00 10 5E 5F.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fuzz::SeedWriter seeds(argc, argv, "fuzz_seeds_disk_files");
  if (!seeds.usable()) return 2;

  ZEF_DeviceInfo info;
  info.setWord(ZEF_DeviceInfo::kModelCodeAt, 0x30325152u);  // "RQ20"
  info.setPlatform(ZEF_Platform::disk);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  ZEF_ApnRecord apn;
  zef::bytes::setLe32(apn.bytes, ZEF_ApnRecord::kMarkerAt, kZEF_RecordMarker);
  ZEF_MainTail tail;
  tail.fill(0x11);
  const auto sector = ZEF_MainSector_build(info, &apn, tail);
  // A full sector of 0xFF in which only the first four bytes carry the client's letters.
  std::vector<std::uint8_t> client(kZEF_DiskSectorSize, 0xFF);
  client[0] = 'T', client[1] = 'O', client[2] = 'L', client[3] = 'V';

  auto command = fuzz::startParts(0);
  fuzz::addPart(command, mainFile, sector);
  fuzz::addPart(command, apnFile, client);
  fuzz::addPart(command, setFile, settingsPage(true));
  seeds.put("command", command);

  // Read low byte first, the word spells "RQ11"; the empty drive below has "RQ12" and the coded
  // file drive "RQ13".
  auto commandUnmarked = fuzz::startParts(0x31315152u);
  // Only the first 300 bytes of the valid sector, to give a main file that ends early.
  fuzz::addPart(commandUnmarked, mainFile, std::span(sector).first(300));
  fuzz::addPart(commandUnmarked, setFile, settingsPage(false));
  seeds.put("command-short", commandUnmarked);
  seeds.put("command-empty-drive", fuzz::startParts(0x32315152u));

  auto file = fuzz::startParts(0);
  fuzz::addPart(file, upbuf, std::vector<std::uint8_t>(5, 0xFF));
  fuzz::addPart(file, setFile, settingsPage(true));
  // The four data files carry different numbers, 1600000000 to 1600000003, so a mix-up between
  // files shows in the result.
  fuzz::addPart(file, oled, words({1600000000u, 7}));
  fuzz::addPart(file, voice, words({1600000001u}));
  fuzz::addPart(file, radar, words({1600000002u, 1, 2}));
  // The version word 1 comes first here, which moves the large number to the second word;
  // "file-coded" below has that number first and no version.
  fuzz::addPart(file, gpsData, words({1u, 1600000003u}));
  seeds.put("file", file);

  // No settings page is added, so the model can come only from the leading word.
  auto fileCoded = fuzz::startParts(0x33315152u);
  fuzz::addPart(fileCoded, upbuf, std::vector<std::uint8_t>(5, 0xFF));
  fuzz::addPart(fileCoded, gpsData, words({1600000004u}));
  seeds.put("file-coded", fileCoded);
  return seeds.finish();
}
