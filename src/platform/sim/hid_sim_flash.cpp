/*
 * Keeps the simulated flash as a byte vector and, when an image path is given, mirrors it in that
 * file. Opening either fills the vector with 0xFF or loads it from the file. After that, reads are
 * served from the vector alone, while store and erase check their range, send the bytes through
 * persist, and touch the vector last. The descriptor doubles as the mode switch: a negative one
 * means there is no file and persist has nothing to do.
 */
#include "platform/sim/hid_sim_flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The reason is dropped when the caller passed no place for it, so open accepts a null error
// pointer.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The whole length through pread or pwrite, across short transfers and
// interrupted calls.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, std::uint64_t offset, Byte* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = transfer(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero from pread means the file ended before the wanted length; without this exit the loop
    // would repeat the same call forever.
    if (n <= 0) return false;
    // Pointer, offset and length move together: if 4 of 10 bytes at offset 100 were transferred,
    // the next call asks for 6 bytes at 104.
    data += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t length) {
  return transferAll(::pwrite, fd, offset, data, length);
}

bool readAll(int fd, std::uint8_t* data, std::size_t length) {
  return transferAll(::pread, fd, 0, data, length);
}

}  // namespace

std::unique_ptr<ZEF_SimHidFlash> ZEF_SimHidFlash::open(const std::string& imagePath,
                                                       std::uint32_t capacityForNew,
                                                       std::string* error) {
  std::unique_ptr<ZEF_SimHidFlash> flash(new (std::nothrow) ZEF_SimHidFlash);
  if (!flash) return nullptr;
  try {
    if (imagePath.empty()) {
      flash->bytes_.assign(capacityForNew, 0xFF);
      return flash;
    }
    const int fd = ::open(imagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
      fail(error, "cannot open image " + imagePath + ": " + std::strerror(errno));
      return nullptr;
    }
    // Handed over before the checks below, so the destructor closes the descriptor on each later
    // failure return.
    flash->fd_ = fd;
    struct stat st {};
    // Only a plain file is an image; a device node or a pipe given by
    // mistake must not be written to.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      fail(error, "image " + imagePath + " is not a regular file");
      return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // capacity() answers in 32 bits, so 4294967295 bytes still fit, while a file one byte larger
    // would report a capacity of 0.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
      fail(error, "image " + imagePath + " is larger than 4 GiB");
      return nullptr;
    }
    // O_CREAT leaves a new file empty, so a new image and an existing empty one take the same path
    // and become blank at full size. The next open then finds that size and ignores
    // capacityForNew.
    if (size == 0) {
      flash->bytes_.assign(capacityForNew, 0xFF);
      if (!flash->persist(0, flash->bytes_.data(), flash->bytes_.size())) {
        fail(error, "cannot write image " + imagePath);
        return nullptr;
      }
    } else {
      flash->bytes_.resize(size);
      if (!readAll(fd, flash->bytes_.data(), flash->bytes_.size())) {
        fail(error, "cannot read image " + imagePath);
        return nullptr;
      }
    }
  } catch (const std::bad_alloc&) {
    fail(error, "no memory for the simulated flash");
    return nullptr;
  }
  return flash;
}

ZEF_SimHidFlash::~ZEF_SimHidFlash() {
  if (fd_ >= 0) ::close(fd_);
}

void ZEF_SimHidFlash::read(std::uint64_t address, std::span<std::uint8_t> out) const {
  // Filling first leaves 0xFF wherever the flash does not reach: with capacity 100, a read of 20
  // bytes at 90 copies 10 and keeps the last 10 as filled.
  std::fill(out.begin(), out.end(), 0xFF);
  // Also keeps the unsigned subtraction below from wrapping around.
  if (address >= bytes_.size()) return;
  const std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - address);
  std::memcpy(out.data(), bytes_.data() + address, n);
}

bool ZEF_SimHidFlash::persist(std::uint64_t address, const std::uint8_t* data, std::size_t length) {
  return fd_ < 0 || writeAll(fd_, address, data, length);
}

bool ZEF_SimHidFlash::store(std::uint64_t address, std::span<const std::uint8_t> data) {
  if (!contains(address, data.size())) return false;
  // The file goes first, so a failed write returns with the vector unchanged.
  if (!persist(address, data.data(), data.size())) return false;
  std::memcpy(bytes_.data() + address, data.data(), data.size());
  return true;
}

bool ZEF_SimHidFlash::erase(std::uint64_t address, std::uint64_t length) {
  if (!contains(address, length)) return false;
  constexpr std::size_t kChunk = 64 * 1024;
  // One shared blank block serves each erase, so no buffer of the whole length is needed; 150 KiB
  // go out as 64, 64 and 22 KiB.
  static const std::vector<std::uint8_t> blank(kChunk, 0xFF);
  for (std::uint64_t done = 0; done < length;) {
    const std::size_t n = std::min<std::uint64_t>(kChunk, length - done);
    if (!persist(address + done, blank.data(), n)) return false;
    done += n;
  }
  // Reached only after each chunk was written, so a failure above leaves the vector as it was.
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(address), length, 0xFF);
  return true;
}
