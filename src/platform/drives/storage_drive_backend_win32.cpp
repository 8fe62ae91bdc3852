#include "platform/drives/storage_drive_backend.h"
// The call table brings the Win32 headers.
#include "platform/drives/storage_drive_calls.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef_common/log.h"
#include "zef_common/wide_text.h"

namespace {

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The descriptor is read into a zeroed buffer of this size; its texts lie inside it.
constexpr DWORD kDescriptorBytes = 1024;

// Closes what the calls opened.
class Handle {
 public:
  Handle(const ZEF_Win32DriveCalls& calls, HANDLE handle) : calls_(calls), handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (isOpen()) calls_.closeHandle(handle_);
  }
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  const ZEF_Win32DriveCalls& calls_;
  HANDLE handle_;
};

std::wstring volumeOf(wchar_t letter) { return std::wstring(L"\\\\.\\") + letter + L':'; }

std::string errorText(DWORD code) {
  return ZEF_Wide_errorText(code) + " (error " + std::to_string(code) + ")";
}

class StorageDriveBackend final : public DriveBackend {
 public:
  explicit StorageDriveBackend(ZEF_Win32DriveCalls calls) : calls_(std::move(calls)) {}

  std::vector<DriveBackendDrive> list() override {
    std::vector<DriveBackendDrive> drives;
    for (const wchar_t letter : removableLetters()) {
      DriveBackendDrive drive;
      drive.root = std::filesystem::path(std::wstring(1, letter) + L":\\");
      drive.device = ZEF_Wide_toUtf8(volumeOf(letter));
      drive.vendor = vendorText(letter);
      drives.push_back(std::move(drive));
    }
    return drives;
  }

  bool eject(const DriveBackendDrive& drive, std::string* why) override {
    std::string refusal;
    const bool done = ejectVolume(drive, &refusal);
    if (!done) {
      ZEF_LOG("cannot eject %s: %s", drive.device.c_str(), refusal.c_str());
      if (why) *why = std::move(refusal);
    }
    return done;
  }

 private:
  // Drive letters z down to c whose drive is removable.
  std::vector<wchar_t> removableLetters() {
    std::vector<wchar_t> buffer(256, L'\0');
    DWORD length = calls_.logicalDrives(static_cast<DWORD>(buffer.size() - 1), buffer.data());
    if (length >= buffer.size()) {
      buffer.assign(length + 2, L'\0');
      length = calls_.logicalDrives(static_cast<DWORD>(buffer.size() - 1), buffer.data());
      if (length >= buffer.size()) return {};
    }
    std::vector<wchar_t> letters;
    for (std::size_t at = 0; at < length && buffer[at] != L'\0';) {
      const std::wstring root(buffer.data() + at);
      at += root.size() + 1;
      if (root.size() != 3 || root[1] != L':' || root[2] != L'\\') continue;
      const wchar_t letter = static_cast<wchar_t>(std::towupper(root[0]));
      if (letter < L'C' || letter > L'Z') continue;
      if (calls_.driveType(root.c_str()) != DRIVE_REMOVABLE) continue;
      letters.push_back(letter);
    }
    std::sort(letters.begin(), letters.end(), std::greater<>());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    return letters;
  }

  // The vendor id text of the storage device behind the volume, as it is;
  // none when any step fails, an empty text when the descriptor has none.
  std::optional<std::string> vendorText(wchar_t letter) {
    Handle volume(calls_, calls_.createFile(volumeOf(letter).c_str(), GENERIC_READ, kShare));
    if (!volume.isOpen()) return std::nullopt;
    // One extent is all the result has room for; only its disk number is used.
    alignas(8) std::array<std::uint8_t, 32> extents{};
    DWORD returned = 0;
    if (!calls_.ioctl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0,
                      extents.data(), extents.size(), &returned)) {
      return std::nullopt;
    }
    const auto* list = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(extents.data());
    if (list->NumberOfDiskExtents == 0) return std::nullopt;
    const std::wstring disk =
        L"\\\\.\\PhysicalDrive" + std::to_wstring(list->Extents[0].DiskNumber);
    Handle physical(calls_, calls_.createFile(disk.c_str(), 0, kShare));
    if (!physical.isOpen()) return std::nullopt;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    alignas(8) std::array<std::uint8_t, kDescriptorBytes> descriptor{};
    if (!calls_.ioctl(physical.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                      descriptor.data(), descriptor.size(), &returned)) {
      return std::nullopt;
    }
    const auto* header = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor.data());
    const DWORD offset = header->VendorIdOffset;
    // The last byte stays zero, so the text always ends inside the buffer.
    if (offset == 0 || offset >= descriptor.size() - 1) return std::string();
    return std::string(reinterpret_cast<const char*>(descriptor.data() + offset));
  }

  bool ejectVolume(const DriveBackendDrive& drive, std::string* why) {
    const std::wstring volume = ZEF_Wide_fromUtf8(drive.device);
    Handle handle(calls_, calls_.createFile(volume.c_str(), GENERIC_READ | GENERIC_WRITE, kShare));
    if (!handle.isOpen()) {
      const DWORD error = GetLastError();
      *why = (error == ERROR_ACCESS_DENIED ? "not authorized to open " : "cannot open ") +
             drive.device + ": " + errorText(error);
      return false;
    }
    DWORD returned = 0;
    // The lock is refused while a program has files open on the drive.
    if (!calls_.ioctl(handle.get(), FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned)) {
      const DWORD error = GetLastError();
      *why = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                  ? "the drive is busy (files are open on it): "
                  : "cannot lock " + drive.device + ": ") +
             errorText(error);
      return false;
    }
    if (!calls_.ioctl(handle.get(), FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned)) {
      const DWORD error = GetLastError();
      *why = "cannot dismount " + drive.device + ": " + errorText(error);
      return false;
    }
    // Some drives take no removal lock at all; the eject then decides.
    PREVENT_MEDIA_REMOVAL allow{};
    allow.PreventMediaRemoval = FALSE;
    (void)calls_.ioctl(handle.get(), IOCTL_STORAGE_MEDIA_REMOVAL, &allow, sizeof allow, nullptr, 0,
                       &returned);
    if (!calls_.ioctl(handle.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0, &returned)) {
      const DWORD error = GetLastError();
      *why = "the eject command to " + drive.device + " failed: " + errorText(error);
      return false;
    }
    return true;
  }

  ZEF_Win32DriveCalls calls_;
};

}  // namespace

std::unique_ptr<DriveBackend> ZEF_DriveBackend_createStorage() {
  return ZEF_DriveBackend_createStorage(ZEF_Win32DriveCalls_system());
}

std::unique_ptr<DriveBackend> ZEF_DriveBackend_createStorage(const ZEF_Win32DriveCalls& calls) {
  return std::make_unique<StorageDriveBackend>(calls);
}
