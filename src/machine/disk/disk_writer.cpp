// The disk machine's single writes: the writer (command frames and blocks
// through "temp.bin", whole files, staged files), and the entry points built
// on it: the main sector, the client block, the settings page, and the
// one-frame commands.
#include "machine/disk/disk_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/drive_file.h"
#include "package/roll.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/file_ops.h"
#include "zef_common/log.h"
#include "zef_common/mem.h"
#include "zef_common/stream.h"

using zef::disk::DriveFile;
using zef::disk::readWhole;

namespace {

ZEF_SettingsBlock sealedPage(const ZEF_SettingsBlock& page) {
  ZEF_SettingsBlock sealed = page;
  zef::bytes::storeLe32(
      sealed.bytes.data() + ZEF_SettingsBlock::kChecksumAt,
      ZEF_Mem_byteSum(page.bytes.data() + ZEF_SettingsBlock::kDataAt, kZEF_DiskSettingsSummed));
  return sealed;
}

// The frames of one "temp.bin", built in place and written together: one
// write per file keeps a block of several MiB from costing a copy and a
// system call per frame. The room for a file's frames is taken once, not
// cleared per frame: every frame is written whole over what was there.
class FrameBatch {
 public:
  explicit FrameBatch(ZEF_Progress* progress)
      : progress_(progress), frames_(kFramesPerFile * ZEF_DiskFrame::kSize) {}
  // Gives the payload bytes taken.
  std::size_t add(std::uint8_t command, std::span<const std::uint8_t> payload,
                  std::uint8_t* accumulator) {
    if (used_ + ZEF_DiskFrame::kSize > frames_.size()) frames_.resize(2 * frames_.size());
    const std::span<std::uint8_t, ZEF_DiskFrame::kSize> frame(frames_.data() + used_,
                                                              ZEF_DiskFrame::kSize);
    used_ += ZEF_DiskFrame::kSize;
    const std::size_t taken = ZEF_DiskFrame_build(frame, command, payload, accumulator);
    ZEF_Progress_advance(progress_, ZEF_DiskFrame::kSize);
    return taken;
  }
  bool flushTo(DriveFile& file) {
    const bool ok = used_ == 0 || file.write(frames_.data(), used_);
    used_ = 0;
    return ok;
  }
  // Sends what was added and closes the file: true only when every frame
  // reached the drive.
  bool finish(DriveFile& file, bool synced = false) {
    const bool sent = flushTo(file);
    const bool closed = synced ? file.closeSynced() : file.close();
    return sent && closed;
  }

 private:
  // Frames one file holds before it is made anew, with the begin and end frames.
  static constexpr std::size_t kFramesPerFile =
      kZEF_DiskCommandFileSpan / ZEF_DiskFrame::kPayloadMax + 3;
  ZEF_Progress* progress_;
  std::vector<std::uint8_t> frames_;
  std::size_t used_ = 0;
};

}  // namespace

namespace zef::disk {

bool namesSector(const ZEF_DeviceInfo& info, std::size_t addrAt) {
  if (info.word(addrAt) != 0) return true;
  // Without a valid main sector the information is cleared, and its address
  // 0 would put the record over whatever the device keeps at the start of
  // its memory.
  ZEF_LOG("no address in the device information (offset %u): not written",
          static_cast<unsigned>(addrAt));
  return false;
}

DriveBackend* Writer::backend() const { return machine_.deps().backend.get(); }

bool Writer::fail(ZEF_WriteFailure failure) const {
  if (options_ != nullptr && options_->failure != nullptr) *options_->failure = std::move(failure);
  return false;
}

bool Writer::notWritten(const DriveFile& file, std::string step) const {
  ZEF_WriteFailure failure{std::move(step)};
  failure.noRoom = file.noRoom();
  return fail(std::move(failure));
}

bool Writer::block(std::uint32_t address, std::uint32_t length, const BlockSource& source) {
  DriveFile file(backend(), machine_.root() / kZEF_DiskCommandFile);
  if (!file.create()) return notWritten(file, {});
  FrameBatch batch(machine_.progress);
  std::array<std::uint8_t, ZEF_DiskFrame::kBeginSize> begin{};
  zef::bytes::storeBe32(begin.data() + ZEF_DiskFrame::kBeginAddressAt, address);
  zef::bytes::storeBe32(begin.data() + ZEF_DiskFrame::kBeginLengthAt, length);
  batch.add(ZEF_DISK_CMD_BEGIN, begin, nullptr);
  std::uint8_t accumulator = 0;
  std::size_t sinceCreated = 0;
  for (std::uint32_t offset = 0; offset < length;) {
    const std::size_t n = std::min<std::size_t>(ZEF_DiskFrame::kPayloadMax, length - offset);
    batch.add(ZEF_DISK_CMD_DATA, source(offset, n).first(n), &accumulator);
    offset += static_cast<std::uint32_t>(n);
    sinceCreated += n;
    // Keeps the file on the device's drive small while megabytes stream
    // through it. A part that did not reach the drive whole ends the block:
    // the rest must not follow a gap.
    if (sinceCreated > kZEF_DiskCommandFileSpan) {
      if (!batch.finish(file) || !file.create()) return notWritten(file, {});
      sinceCreated = 0;
    }
  }
  const std::array<std::uint8_t, 1> end = {accumulator};
  batch.add(ZEF_DISK_CMD_END, end, nullptr);
  return batch.finish(file, syncFrames_) || notWritten(file, {});
}

bool Writer::block(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (data.size() > 0xFFFFFFFFu) return false;
  return block(address, static_cast<std::uint32_t>(data.size()),
               [data](std::uint32_t offset, std::size_t n) { return data.subspan(offset, n); });
}

bool Writer::fill(std::uint32_t address, std::uint32_t length, std::uint8_t value) {
  std::array<std::uint8_t, ZEF_DiskFrame::kPayloadMax> piece;
  piece.fill(value);
  return block(address, length, [&piece](std::uint32_t, std::size_t) {
    return std::span<const std::uint8_t>(piece);
  });
}

bool Writer::command(std::uint8_t command, std::span<const std::uint8_t> payload) {
  if (payload.empty()) return false;
  DriveFile file(backend(), machine_.root() / kZEF_DiskCommandFile);
  if (!file.create()) return notWritten(file, {});
  FrameBatch batch(machine_.progress);
  (void)batch.add(command, payload, nullptr);
  return batch.finish(file) || notWritten(file, {});
}

bool Writer::file(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                  bool scrambled) {
  std::optional<std::vector<std::uint8_t>> plain;
  if (scrambled) {
    plain = ZEF_Roll_descrambledCopy(data);
    if (!plain) return false;
    data = *plain;
  }
  const std::string name = path.filename().string();
  DriveFile file(backend(), path);
  if (!file.create()) return notWritten(file, name);
  for (std::size_t offset = 0; offset < data.size(); offset += kZEF_DiskFilePiece) {
    const std::size_t n = std::min(kZEF_DiskFilePiece, data.size() - offset);
    // A full drive must not pass for a written file.
    if (!file.write(data.data() + offset, n)) {
      (void)file.close();
      return notWritten(file, name);
    }
    ZEF_Progress_advance(machine_.progress, static_cast<std::uint32_t>(n));
  }
  return finish(file, data);
}

bool Writer::finish(DriveFile& file, std::span<const std::uint8_t> data) {
  const std::string name = file.name();
  if (!verifying()) return file.close() || notWritten(file, name);
  // What the drive gives back, not what the cache still holds.
  const std::optional<std::vector<std::uint8_t>> held = file.closeAndReadBack();
  if (!held) {
    ZEF_LOG("verify %s: could not be read back", name.c_str());
    return fail(ZEF_WriteFailure{name, 0, true, true});
  }
  ZEF_Progress_advance(machine_.progress, static_cast<std::uint32_t>(held->size()));
  const std::size_t common = std::min(held->size(), data.size());
  const auto differs = std::mismatch(data.begin(), data.begin() + common, held->begin());
  if (differs.first == data.begin() + common && held->size() == data.size()) return true;
  const std::uint64_t at = static_cast<std::uint64_t>(differs.first - data.begin());
  ZEF_LOG("verify %s: differs at offset 0x%llX", name.c_str(), static_cast<unsigned long long>(at));
  return fail(ZEF_WriteFailure{name, 0, true, false, at});
}

bool Writer::stageAndCopy(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path staged = machine_.stagingFolder() / name;
  {
    DriveFile file(nullptr, staged);
    if (!file.create() || !file.write(bytes.data(), bytes.size()) || !file.close()) return false;
  }
  // The copy is the staged file's bytes written anew at the drive's name,
  // which is refused when a link is there.
  const std::optional<std::vector<std::uint8_t>> copy =
      readWhole(staged, std::numeric_limits<std::size_t>::max());
  if (!copy) return false;
  DriveFile target(backend(), machine_.root() / name);
  if (!target.create()) return notWritten(target, std::string(name));
  if (!target.write(copy->data(), copy->size())) {
    (void)target.close();
    return notWritten(target, std::string(name));
  }
  return finish(target, bytes);
}

}  // namespace zef::disk

std::size_t ZEF_MachineDisk::sendFrame(std::uint8_t command, std::span<const std::uint8_t> payload,
                                       ZEF_Stream* stream, std::uint8_t* accumulator) {
  if (stream == nullptr) return 0;
  std::array<std::uint8_t, ZEF_DiskFrame::kSize> frame;
  const std::size_t taken = ZEF_DiskFrame_build(frame, command, payload, accumulator);
  if (ZEF_Stream_write(stream, frame.data(), static_cast<std::int32_t>(frame.size())) !=
      static_cast<std::int32_t>(frame.size())) {
    return 0;
  }
  ZEF_Progress_advance(progress, ZEF_DiskFrame::kSize);
  return taken;
}

bool ZEF_MachineDisk::writeBlock(std::uint32_t address, std::span<const std::uint8_t> data,
                                 bool /*scrambled*/) {
  return zef::disk::Writer(*this).block(address, data);
}

bool ZEF_MachineDisk::writeFile(std::span<const std::uint8_t> data,
                                const std::filesystem::path& path, bool scrambled) {
  return zef::disk::Writer(*this).file(path, data, scrambled);
}

bool ZEF_MachineDisk::writeMain(const ZEF_DeviceInfo* info, const ZEF_ApnRecord* apn,
                                const ZEF_WriteOptions* options) {
  if (!commandMode()) return false;
  const ZEF_DeviceInfo record = info != nullptr ? *info : this->info();
  if (!zef::disk::namesSector(record, ZEF_DeviceInfo::kMainSettingsAddrAt)) return false;
  const ZEF_ApnRecord* marked = apn != nullptr && apn->hasMarker() ? apn : nullptr;
  const auto sector = ZEF_MainSector_build(record, marked, mainTail());
  return zef::disk::Writer(*this, options)
      .block(record.word(ZEF_DeviceInfo::kMainSettingsAddrAt), sector);
}

bool ZEF_MachineDisk::writeClientId() {
  if (!commandMode()) return false;
  const ZEF_DeviceInfo record = info();
  if (!zef::disk::namesSector(record, ZEF_DeviceInfo::kClientIdAddrAt)) return false;
  std::vector<std::uint8_t> sector(kZEF_DiskSectorSize, 0);
  const std::string_view brand = zef_settings::kBrandCode;
  std::copy_n(brand.begin(), std::min<std::size_t>(brand.size(), ZEF_ClientBlock::kBrandSize),
              sector.begin() + ZEF_ClientBlock::kBrandAt);
  const bool written =
      zef::disk::Writer(*this).block(record.word(ZEF_DeviceInfo::kClientIdAddrAt), sector);
  // The apply goes out whatever the block gave, as the device expects one.
  const bool applied = apply();
  return written && applied;
}

bool ZEF_MachineDisk::writeSettings(const ZEF_SettingsBlock& page,
                                    const ZEF_WriteOptions* options) {
  const ZEF_SettingsBlock sealed = sealedPage(page);
  zef::disk::Writer writer(*this, options);
  if (commandMode()) {
    const ZEF_DeviceInfo record = info();
    if (record.word(ZEF_DeviceInfo::kSettingsBlockSizeAt) != kZEF_DiskSectorSize) return false;
    setSettingsPage(sealed);
    // The device has the block before its page is read back.
    writer.syncFrames();
    return writer.block(record.word(ZEF_DeviceInfo::kSettingsBlockAddrAt), sealed.bytes);
  }
  // The page itself goes to the drive (staged first), so the settings the
  // user chose are the ones the device finds.
  if (!writer.stageAndCopy(kZEF_DiskSettingsFile, sealed.bytes)) return false;
  setSettingsPage(sealed);
  return true;
}

bool ZEF_MachineDisk::verifySettings(ZEF_WriteFailure* failure) {
  const ZEF_SettingsBlock stored = settings();
  const std::string name(kZEF_DiskSettingsFile);
  // Both kinds of firmware keep the page as "set.dat": the one written on
  // the drive, or the sector a command-mode device presents under that name.
  const std::optional<std::vector<std::uint8_t>> held =
      zef::disk::readHeadFromMedium(root() / kZEF_DiskSettingsFile, stored.bytes.size());
  if (!held) {
    if (failure != nullptr) *failure = ZEF_WriteFailure{name, 0, true, true};
    return false;
  }
  const std::size_t common = std::min(held->size(), stored.bytes.size());
  const auto differs =
      std::mismatch(stored.bytes.begin(), stored.bytes.begin() + common, held->begin());
  if (differs.first == stored.bytes.end()) return true;
  const auto at = static_cast<std::uint64_t>(differs.first - stored.bytes.begin());
  ZEF_LOG("verify %s: differs at offset 0x%llX", name.c_str(), static_cast<unsigned long long>(at));
  if (failure != nullptr) *failure = ZEF_WriteFailure{name, 0, true, false, at};
  return false;
}

bool ZEF_MachineDisk::sendCommand(std::uint8_t command, std::span<const std::uint8_t> payload) {
  return zef::disk::Writer(*this).command(command, payload);
}

bool ZEF_MachineDisk::apply() { return sendCommand(ZEF_DISK_CMD_APPLY, zef_settings::kDiskGuard); }

bool ZEF_MachineDisk::putUpbuf(std::span<const std::uint8_t> bytes) {
  return zef::disk::Writer(*this).stageAndCopy(kZEF_DiskUpbufFile, bytes);
}
