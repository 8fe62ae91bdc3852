#include "zef_common/device_lock.h"

#include <span>
#include <string_view>
#include <utility>

#include "zef_common/device_lock_system.h"
#include "zef_common/sha256.h"

namespace {

// Well below the 255 bytes a file name may have.
constexpr std::size_t kMaxFileName = 200;

std::string escapedName(std::string_view kind, const std::string& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = std::string(kind) + "-";
  for (const unsigned char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '_';
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    }
  }
  return name;
}

}  // namespace

ZEF_DeviceLock::ZEF_DeviceLock(ZEF_DeviceLock&& other) noexcept
    : files_(std::exchange(other.files_, {})), file_(std::exchange(other.file_, {})) {}

ZEF_DeviceLock& ZEF_DeviceLock::operator=(ZEF_DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    files_ = std::exchange(other.files_, {});
    file_ = std::exchange(other.file_, {});
  }
  return *this;
}

ZEF_DeviceLock::~ZEF_DeviceLock() { release(); }

// Closing the last handle of each lock lets it go, in the reverse order of
// taking: the first (a drive's lock file) is the gate, and while it is held
// nobody else reaches the locks after it, so nobody is refused by a lock
// that is about to go. The lock file itself goes while still held.
void ZEF_DeviceLock::release() {
  while (files_.size() > 1) files_.pop_back();
  if (!file_.empty() && !files_.empty()) ZEF_DeviceLock_removeFile(file_, files_.front());
  file_.clear();
  files_.clear();
}

std::string ZEF_DeviceLock_busyText(long holder) {
  std::string text = "the device is in use by another Tarnlo";
  if (holder > 0) text += " (process " + std::to_string(holder) + ")";
  return text;
}

std::filesystem::path ZEF_DeviceLock_driveFile(const std::filesystem::path& root) {
  if (root.empty()) return {};
  return ZEF_DeviceLock_fileNamed("drive", ZEF_DeviceLock_rootKey(root));
}

std::filesystem::path ZEF_DeviceLock_fileNamed(std::string_view kind, const std::string& key) {
  const std::filesystem::path folder = ZEF_DeviceLock_folder();
  if (folder.empty() || key.empty()) return {};
  std::string name = escapedName(kind, key);
  if (name.size() + 5 > kMaxFileName) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    name = std::string(kind) + "-" + ZEF_Sha256_hex(ZEF_Sha256_of(bytes));
  }
  return folder / (name + ".lock");
}
