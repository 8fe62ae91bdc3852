#include "platform/sim/hid_sim_flash.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#include "platform/sim/sim_image.h"
#include "zef_common/path_text.h"

namespace {

// The reason is dropped when the caller passed no place for it, so open accepts a null error
// pointer.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

std::unique_ptr<ZEF_SimHidFlash> ZEF_SimHidFlash::open(const std::string& imagePath,
                                                       std::uint32_t capacityForNew,
                                                       std::string* error) {
  std::unique_ptr<ZEF_SimHidFlash> flash(new (std::nothrow) ZEF_SimHidFlash);
  if (!flash) return nullptr;
  if (imagePath.empty()) {
    try {
      flash->memory_.assign(capacityForNew, 0xFF);
    } catch (const std::bad_alloc&) {
      fail(error, "no memory for the simulated flash");
      return nullptr;
    }
    flash->capacity_ = capacityForNew;
    return flash;
  }
  const std::filesystem::path imageFile = ZEF_Path_fromUtf8(imagePath);
  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(imageFile, ec));
  ZEF_Result<ZEF_PositionalFile> image = exists
                                             ? ZEF_PositionalFile::openExisting(imageFile)
                                             : ZEF_SimImage_make(imageFile, capacityForNew, false);
  if (!image) {
    fail(error, exists ? "image " + imagePath + " " + image.error() : image.error());
    return nullptr;
  }
  const std::optional<std::uint64_t> size = image->size();
  if (!size) {
    fail(error, "cannot read image " + imagePath);
    return nullptr;
  }
  if (*size > std::numeric_limits<std::uint32_t>::max()) {
    fail(error, "image " + imagePath + " is larger than 4 GiB");
    return nullptr;
  }
  if (*size == 0) {
    // An empty file stands for a device still to be made.
    image->close();
    image = ZEF_SimImage_make(imageFile, capacityForNew, true);
    if (!image) {
      fail(error, image.error());
      return nullptr;
    }
    flash->capacity_ = capacityForNew;
  } else {
    flash->capacity_ = static_cast<std::uint32_t>(*size);
  }
  flash->image_ = std::move(*image);
  return flash;
}

bool ZEF_SimHidFlash::readThrough(std::uint64_t address, std::span<std::uint8_t> out) const {
  if (!image_.isOpen()) {
    std::memcpy(out.data(), memory_.data() + address, out.size());
    return true;
  }
  while (!out.empty()) {
    const std::uint64_t at = address / kPage * kPage;
    if (!pageValid_ || pageAt_ != at) {
      const std::size_t n = std::min<std::uint64_t>(kPage, capacity_ - at);
      pageValid_ = image_.readAt(at, std::span(page_).first(n));
      pageAt_ = at;
      if (!pageValid_) {
        std::fill(out.begin(), out.end(), 0xFF);
        return false;
      }
    }
    const std::size_t from = address - at;
    const std::size_t n = std::min<std::size_t>(out.size(), kPage - from);
    std::memcpy(out.data(), page_.data() + from, n);
    out = out.subspan(n);
    address += n;
  }
  return true;
}

bool ZEF_SimHidFlash::read(std::uint64_t address, std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), 0xFF);
  if (address >= capacity_) return true;
  const std::size_t n = std::min<std::uint64_t>(out.size(), capacity_ - address);
  return readThrough(address, out.first(n));
}

void ZEF_SimHidFlash::forget(std::uint64_t address, std::uint64_t length) const {
  if (pageValid_ && address < pageAt_ + kPage && pageAt_ < address + length) pageValid_ = false;
}

bool ZEF_SimHidFlash::store(std::uint64_t address, std::span<const std::uint8_t> data) {
  if (!contains(address, data.size())) return false;
  if (!image_.isOpen()) {
    std::memcpy(memory_.data() + address, data.data(), data.size());
    return true;
  }
  forget(address, data.size());
  return image_.writeAt(address, data);
}

bool ZEF_SimHidFlash::erase(std::uint64_t address, std::uint64_t length) {
  if (!contains(address, length)) return false;
  if (!image_.isOpen()) {
    std::fill_n(memory_.begin() + static_cast<std::ptrdiff_t>(address), length, 0xFF);
    return true;
  }
  forget(address, length);
  return ZEF_SimImage_blank(image_, address, length);
}
