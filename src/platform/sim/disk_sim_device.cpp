/*
 * Plays a disk device's firmware against a folder. Each file the host closes enters through
 * fileClosed, which may spoil it and then passes a command file to consumeFrames; takeFrame
 * gathers frames into one open block, endBlock checks it, and store writes it to the memory and
 * presents the sector files anew. An unfinished block lives on in block_ between command files, so
 * it may span several. present, eject, fileClosed, memory and writeMemory take lock_, and the
 * private steps they reach expect it held. ImageLock adds the guard against other processes that
 * work on the same image file.
 */
#include "platform/sim/disk_sim_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "machine/device_records.h"
#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_protocol.h"
#include "platform/sim/sim_image.h"
#include "tarnlo_settings.h"
#include "zef_common/bytes.h"
#include "zef_common/nolink_file.h"
#include "zef_common/path_text.h"

namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Expects a whole frame: the compare starts at kPayloadAt and does not check the length itself.
bool guardOk(std::span<const std::uint8_t> frame) {
  const auto& guard = zef_settings::kDiskGuard;
  return std::equal(guard.begin(), guard.end(), frame.begin() + ZEF_DiskFrame::kPayloadAt);
}

// Firmware on a FAT drive knows no links: one found at a name is left alone,
// never written through.
bool writeWhole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  ZEF_NoLinkFile out = ZEF_NoLinkFile::create(file);
  const bool written = out.writeAll(bytes.data(), bytes.size());
  // close comes first in the expression so that it runs even after a failed write; an error from
  // either one makes the result false.
  return out.close() && written;
}

// The main sector a command-mode device of this model leaves the factory
// with: its model and where this firmware keeps the sectors it presents.
std::array<std::uint8_t, ZEF_MainSector::kSize> factorySector(std::string_view model,
                                                              std::uint32_t capacity) {
  ZEF_DeviceInfo info;
  // At most four characters are copied, so a longer model text cannot run past the code's place in
  // the record. The addresses set below are the ones presentFiles reads from, so both must change
  // together.
  std::copy_n(model.begin(), std::min<std::size_t>(model.size(), 4),
              info.bytes.begin() + ZEF_DeviceInfo::kModelCodeAt);
  info.setByte(ZEF_DeviceInfo::kPlatformAt, 2);
  info.setWord(ZEF_DeviceInfo::kCapacityAt, capacity);
  info.setWord(ZEF_DeviceInfo::kMainSettingsAddrAt, kSimDiskMainAt);
  info.setWord(ZEF_DeviceInfo::kMainSettingsSizeAt, kSimDiskSectorSize);
  info.setWord(ZEF_DeviceInfo::kClientIdAddrAt, kSimDiskClientAt);
  info.setWord(ZEF_DeviceInfo::kClientIdSizeAt, kSimDiskSectorSize);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockAddrAt, kSimDiskSettingsAt);
  info.setWord(ZEF_DeviceInfo::kSettingsBlockSizeAt, kSimDiskSectorSize);
  info.setWord(ZEF_DeviceInfo::kMarkerAt, kZEF_RecordMarker);
  return ZEF_MainSector_build(info, nullptr, ZEF_MainTail{});
}

// Gives nothing when the file is missing, larger than the limit, or shorter by the time it is
// read. The size is checked before the buffer is made, so an oversized file costs no memory.
std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file,
                                                   std::uint64_t limit) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return std::nullopt;
  return bytes;
}

// A presented file is replaced whole, never rewritten where it lies: the
// host reading it meanwhile gets the old sector or the new one, not half of
// each. A link at the name is left alone, as firmware on a FAT drive knows
// none.
bool presentWhole(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (std::filesystem::is_symlink(file, ec)) return false;
  // The partial file lies in the same folder because a rename replaces a name in one step only
  // within one file system. The process id in its name keeps two simulators of the device from
  // writing into the same partial file.
  std::filesystem::path partial = file;
  partial += ".partial-" + std::to_string(::getpid());
  if (!writeWhole(partial, bytes)) {
    std::filesystem::remove(partial, ec);
    return false;
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) std::filesystem::remove(partial, ec);
  return !ec;
}

// The image locked while a store and the files it changes are presented:
// simulators of one device in several processes then never present a
// sector another is storing. Memory of one process has nothing to lock.
class ImageLock {
 public:
  explicit ImageLock(ZEF_PositionalFile& image) : image_(image) {
    // An image that is not open means the memory is held in memory_. The result is kept so that
    // the destructor unlocks only what was locked here.
    locked_ = image_.isOpen() && image_.lockExclusive();
  }
  ~ImageLock() {
    if (locked_) image_.unlock();
  }
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

 private:
  ZEF_PositionalFile& image_;
  bool locked_ = false;
};

// Both ranges exclude their end, so neighbours do not overlap: 4096 bytes stored at 0x1E000 end at
// 0x1F000 and touch the main sector but not the client-id sector that starts there.
bool overlaps(std::uint64_t a, std::uint64_t aLength, std::uint64_t b, std::uint64_t bLength) {
  return a < b + bLength && b < a + aLength;
}

}  // namespace

std::filesystem::path ZEF_SimDisk_loaderMarker(const std::filesystem::path& folder) {
  std::filesystem::path base = folder.lexically_normal();
  // A trailing slash leaves no file name, and the suffix would land inside the folder:
  // "/tmp/drive/" is first cut to "/tmp/drive", which gives "/tmp/drive.loader".
  if (!base.has_filename() && base.has_parent_path()) base = base.parent_path();
  base += ".loader";
  return base;
}

// Takes no lock_, as nobody else has the device before it is returned. The memory is set up before
// the factory sector is stored, and the files are presented last, so that they show what the
// memory then holds. A failure returns null but leaves behind a folder or image already made.
std::unique_ptr<ZEF_SimDiskDevice> ZEF_SimDiskDevice::open(const ZEF_SimDiskOptions& options,
                                                           std::string* error) {
  std::unique_ptr<ZEF_SimDiskDevice> device(new ZEF_SimDiskDevice());
  device->folder_ = ZEF_Path_fromUtf8(options.folder);
  device->vendor_ = options.vendor;
  device->corruptFile_ = options.corruptFile;
  device->commandMode_ = options.commandMode;
  std::error_code ec;
  std::filesystem::create_directories(device->folder_, ec);
  if (!std::filesystem::is_directory(device->folder_, ec)) {
    fail(error, "cannot make the drive folder " + options.folder);
    return nullptr;
  }
  const std::filesystem::path upbuf = device->folder_ / kZEF_DiskUpbufFile;
  // A folder may have served the other mode before, so command mode takes the file away, while
  // file mode writes the idle content only when there is none and keeps an existing file as it is.
  if (options.commandMode) {
    std::filesystem::remove(upbuf, ec);
  } else if (!std::filesystem::exists(upbuf, ec)) {
    if (!writeWhole(upbuf, kZEF_DiskUpbufIdle)) {
      fail(error, "cannot write " + upbuf.string());
      return nullptr;
    }
  }

  if (options.memoryPath.empty()) {
    device->memory_.assign(kSimDiskDefaultMemory, 0xFF);
    device->size_ = kSimDiskDefaultMemory;
  } else {
    // Worked on where it lies, as the HID flash is: every run of the
    // simulator over one image sees what the others stored.
    const bool exists =
        std::filesystem::exists(std::filesystem::symlink_status(options.memoryPath, ec));
    // The check above looks at the name itself and not through a link, so a dangling link counts
    // as existing and goes to openExisting; no new image is made at that name.
    ZEF_Result<ZEF_PositionalFile> image =
        exists ? ZEF_PositionalFile::openExisting(options.memoryPath)
               : ZEF_SimImage_make(options.memoryPath, kSimDiskDefaultMemory, false);
    const std::optional<std::uint64_t> size = image ? image->size() : std::nullopt;
    if (!size || *size == 0 || *size > kSimDiskMaxMemory) {
      fail(error,
           image ? "memory image " + options.memoryPath + " is unreadable, empty or over 256 MiB"
                 : "memory image " + options.memoryPath + ": " + image.error());
      return nullptr;
    }
    // The cast loses nothing: the limit checked above is 268435456 bytes, well inside 32 bits.
    device->size_ = static_cast<std::uint32_t>(*size);
    device->image_ = std::move(*image);
  }
  if (!options.logPath.empty()) {
    device->log_ = ZEF_SimDiskLog::open(options.logPath, error);
    if (!device->log_) return nullptr;
  }
  if (device->commandMode_ && !options.model.empty()) {
    const std::vector<std::uint8_t> main = device->read(kSimDiskMainAt, kSimDiskSectorSize);
    // Only an erased main sector gets the factory records. One byte other than 0xFF means the
    // image already holds something, and a later run must not overwrite it.
    if (std::all_of(main.begin(), main.end(), [](std::uint8_t b) { return b == 0xFF; })) {
      (void)device->store(kSimDiskMainAt, factorySector(options.model, device->size_));
    }
  }
  if (device->commandMode_) {
    // presentFiles does not lock the image itself. Without this lock another process could store a
    // sector between the read here and the file made from it.
    const ImageLock locked(device->image_);
    device->presentFiles(true);
  }
  return device;
}

bool ZEF_SimDiskDevice::present() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !ejected_ && !inLoader();
}

// Takes no lock_, because present and consumeFrames call it with the lock held and a std::mutex
// cannot be taken twice by one thread. It reads only folder_, which stays the same after open, and
// asks the disk each time, so removing the marker brings the device back.
bool ZEF_SimDiskDevice::inLoader() const {
  std::error_code ec;
  return std::filesystem::exists(ZEF_SimDisk_loaderMarker(folder_), ec);
}

void ZEF_SimDiskDevice::eject() {
  std::lock_guard<std::mutex> guard(lock_);
  ejected_ = true;
}

void ZEF_SimDiskDevice::fileClosed(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> guard(lock_);
  std::error_code ec;
  // Compares the folders themselves and not their spelling, so a relative path or one through a
  // link still matches. An error, such as a folder that is gone, counts as no match.
  if (!std::filesystem::equivalent(file.parent_path(), folder_, ec)) return;
  const std::filesystem::path name = file.filename();
  // Spoiling comes first, so when the command file is the one named, its frames are read with the
  // flipped bit already in them.
  if (!corruptFile_.empty() && name == corruptFile_) spoil(file);
  if (commandMode_ && name == kZEF_DiskCommandFile) {
    consumeFrames(file);
  } else if (!commandMode_ && name == kZEF_DiskUpbufFile) {
    // A file over 64 bytes is not read at all, so it cannot send the device into its loader even
    // if it starts with the guard.
    auto bytes = readWhole(file, 64);
    const auto& guardBytes = zef_settings::kDiskGuard;
    if (bytes && bytes->size() >= guardBytes.size() &&
        std::equal(guardBytes.begin(), guardBytes.end(), bytes->begin())) {
      record("loader", 0, 0, true);
      enterLoader();
    }
  }
}

void ZEF_SimDiskDevice::spoil(const std::filesystem::path& file) {
  std::optional<std::vector<std::uint8_t>> bytes = readWhole(file, kSimDiskMaxMemory);
  if (!bytes || bytes->empty()) return;
  (*bytes)[bytes->size() / 2] ^= 0x01;
  // Flips the lowest bit of the middle byte: in a file of 4096 bytes that is offset 2048, in one
  // of 5 bytes offset 2. The log line carries this offset as its address.
  record("spoiled", bytes->size() / 2, 1, writeWhole(file, *bytes));
}

void ZEF_SimDiskDevice::consumeFrames(const std::filesystem::path& file) {
  // The marker is looked at once a file: while the file is read only a
  // loader frame of its own puts the device into its loader.
  if (inLoader()) return;  // a device in its loader reads no command file
  std::ifstream in(file, std::ios::binary);
  std::array<std::uint8_t, ZEF_DiskFrame::kSize> frame;
  enteredLoader_ = false;
  // A trailing part of a frame is what a device would see of an interrupted write: ignored.
  while (in.read(reinterpret_cast<char*>(frame.data()), frame.size())) {
    takeFrame(frame);
    if (enteredLoader_) break;  // the device has left; the rest of the file is not read
  }
}

// Expects exactly kSize bytes. A begin or data frame with a bad check byte is still taken, but
// framesOk remembers it, so the whole block fails at its end with a single log line.
void ZEF_SimDiskDevice::takeFrame(std::span<const std::uint8_t> frame) {
  const std::span<const std::uint8_t, ZEF_DiskFrame::kSize> whole(frame.data(),
                                                                  ZEF_DiskFrame::kSize);
  const bool checkOk = ZEF_DiskFrame_checkOk(whole);
  const std::span<const std::uint8_t> payload =
      frame.subspan(ZEF_DiskFrame::kPayloadAt, ZEF_DiskFrame::kPayloadMax);
  switch (frame[ZEF_DiskFrame::kCommandAt]) {
    case ZEF_DISK_CMD_BEGIN: {
      if (block_) record("block", block_->address, block_->length, false);  // never ended
      Block block;
      block.address = zef::bytes::be32(payload, ZEF_DiskFrame::kBeginAddressAt);
      block.length = zef::bytes::be32(payload, ZEF_DiskFrame::kBeginLengthAt);
      block.framesOk = checkOk;
      // The sum is made in 64 bits because both numbers come from the host: 0xFFFFFFF0 plus 0x20
      // would wrap to 0x10 in 32 bits and seem to fit.
      block.fits = std::uint64_t{block.address} + block.length <= size_;
      // The length comes from the host: only a block that fits the memory is kept.
      if (block.fits) block.data.reserve(block.length);
      block_ = std::move(block);
      break;
    }
    case ZEF_DISK_CMD_DATA: {
      if (!block_) break;
      Block& block = *block_;
      block.framesOk = block.framesOk && checkOk;
      // Takes only what the block still lacks, so the filler after the last data byte enters
      // neither the XOR nor the data. received therefore never passes length, and the subtraction
      // cannot wrap.
      const std::size_t n =
          std::min<std::size_t>(block.length - block.received, ZEF_DiskFrame::kPayloadMax);
      if (n == 0) block.framesOk = false;  // more data than the block announced
      for (std::size_t i = 0; i < n; ++i) block.xorSum ^= payload[i];
      if (block.fits) block.data.insert(block.data.end(), payload.begin(), payload.begin() + n);
      block.received += static_cast<std::uint32_t>(n);  // a block that does not fit is only counted
      break;
    }
    case ZEF_DISK_CMD_END:
      endBlock(frame);
      break;
    case ZEF_DISK_CMD_APPLY:
      // Changes nothing but the log, as each good block was already stored at its own end frame.
      record("apply", 0, 0, checkOk && guardOk(frame));
      break;
    case ZEF_DISK_CMD_LOADER: {
      const bool ok = checkOk && guardOk(frame);
      record("loader", 0, 0, ok);
      if (ok) enterLoader();
      break;
    }
    default:
      break;  // the firmware ignores what it does not know
  }
}

// The first payload byte of the end frame must equal the XOR of all data bytes: data 0x12, 0x34
// needs 0x26. The block is taken out of block_ before the checks, so a failed one is gone too, and
// a second end frame does nothing.
void ZEF_SimDiskDevice::endBlock(std::span<const std::uint8_t> frame) {
  if (!block_) return;
  Block block = std::move(*block_);
  block_.reset();
  const std::span<const std::uint8_t, ZEF_DiskFrame::kSize> whole(frame.data(),
                                                                  ZEF_DiskFrame::kSize);
  const bool ok = block.framesOk && ZEF_DiskFrame_checkOk(whole) &&
                  block.received == block.length &&
                  frame[ZEF_DiskFrame::kPayloadAt] == block.xorSum && block.fits;
  record("block", block.address, block.length, ok);
  if (ok) store(block.address, block.data);
}

// An open block is dropped without a log line. The flag makes consumeFrames stop at once; the
// marker keeps the device off the drive list afterwards.
void ZEF_SimDiskDevice::enterLoader() {
  block_.reset();
  enteredLoader_ = true;
  writeWhole(ZEF_SimDisk_loaderMarker(folder_), std::span<const std::uint8_t>());
}

// Refuses bytes that do not fit as a whole and writes none of them. The image stays locked until
// the files are presented, so they match what was just stored. A store that touches any one of the
// three areas makes all three files anew.
bool ZEF_SimDiskDevice::store(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (std::uint64_t{address} + bytes.size() > size_) return false;
  const ImageLock locked(image_);
  if (image_.isOpen()) {
    if (!image_.writeAt(address, bytes)) return false;
  } else {
    std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
  }
  const bool touchesFiles =
      overlaps(address, bytes.size(), kSimDiskMainAt, kSimDiskSectorSize) ||
      overlaps(address, bytes.size(), kSimDiskClientAt, kSimDiskSectorSize) ||
      overlaps(address, bytes.size(), kSimDiskSettingsAt, kSimDiskSettingsSize);
  if (commandMode_ && touchesFiles) presentFiles(false);
  return true;
}

std::vector<std::uint8_t> ZEF_SimDiskDevice::read(std::uint32_t address,
                                                  std::uint32_t length) const {
  // Clamping the start first keeps size_ - begin from wrapping. With a memory of 0x1E800 bytes,
  // reading 4096 from 0x1E000 gives 2048 bytes, and reading from 0x1F000 gives none.
  const std::uint32_t begin = std::min(address, size_);
  std::vector<std::uint8_t> out(std::min<std::uint64_t>(length, size_ - begin));
  if (!image_.isOpen()) {
    std::copy_n(memory_.begin() + begin, out.size(), out.begin());
  } else if (!image_.readAt(begin, out)) {
    out.clear();
  }
  return out;
}

void ZEF_SimDiskDevice::presentFiles(bool onlyWhatDiffers) {
  struct Presented {
    std::string_view name;
    std::uint32_t at, size;
  };
  for (const Presented& p :
       {Presented{kZEF_DiskMainFile, kSimDiskMainAt, kSimDiskSectorSize},
        Presented{kZEF_DiskApnFile, kSimDiskClientAt, kSimDiskSectorSize},
        Presented{kZEF_DiskSettingsFile, kSimDiskSettingsAt, kSimDiskSettingsSize}}) {
    const std::filesystem::path file = folder_ / p.name;
    const std::vector<std::uint8_t> bytes = read(p.at, p.size);
    // A missing or unreadable file reads as no value, which never equals the bytes, so it is
    // presented as well.
    if (onlyWhatDiffers && readWhole(file, p.size) == bytes) continue;
    presentWhole(file, bytes);
  }
}

void ZEF_SimDiskDevice::record(std::string_view cmd, std::uint64_t address, std::uint64_t length,
                               bool ok) {
  if (log_) log_->record({cmd, address, length, ok});
}

std::vector<std::uint8_t> ZEF_SimDiskDevice::memory() const {
  std::lock_guard<std::mutex> guard(lock_);
  // lock_ keeps out this process's threads and the image lock other simulators, so the copy holds
  // no half-finished store.
  const ImageLock locked(image_);
  return read(0, size_);
}

// Goes straight to store: no frame checks and no log line, but in command mode the sector files
// follow.
bool ZEF_SimDiskDevice::writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  return store(address, bytes);
}
