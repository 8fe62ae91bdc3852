// The storage drive backend over a scripted call layer: which drive letters
// are listed, the storage descriptor's vendor text for each detection rule,
// the eject's steps and its refusals; then over the system's calls under
// Wine, where E: is a removable drive over a folder of the build tree.
#include "platform/drives/storage_drive_backend.h"
// The call table brings the Win32 headers.
#include "platform/drives/storage_drive_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/failure_text.h"
#include "machine/disk/disk_detect.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// The tests fill this by position, as in {L'E', DRIVE_REMOVABLE, true, true, 1, "tolvetg"}, so a
// field added in the middle shifts the values of every script below.
struct Drive {
  wchar_t letter;
  UINT type = DRIVE_REMOVABLE;
  bool volumeOpens = true;
  bool extentsKnown = true;
  DWORD diskNumber = 1;
  // The descriptor's vendor id text; none: the query fails. Offset 0 when empty.
  std::optional<std::string> vendor;
};

// Stands in for the system behind the backend: it answers the calls from `drives` and records what
// was opened and sent. The functions from calls() hold a pointer to this object, so it must stay
// in place and outlive the backend; the tests declare it first for that reason.
class ScriptedDrives {
 public:
  std::vector<Drive> drives;
  // The eject: the first of these I/O controls on the volume that fails, and its error.
  DWORD failing = 0;
  DWORD failure = 0;
  DWORD openFailure = 0;  // the volume's open for the eject
  // The codes sent beyond the two queries, in order. A code that is made to fail is recorded too.
  std::vector<DWORD> volumeControls;
  // Every path asked for, refused opens included. It only grows, and the handle numbers rely on
  // that.
  std::vector<std::wstring> opened;
  // The handles not yet closed, with their paths; empty at the end of a test means that nothing
  // leaked.
  std::map<HANDLE, std::wstring> open;

  ZEF_Win32DriveCalls calls() {
    ZEF_Win32DriveCalls c;
    // Keeps the contract of GetLogicalDriveStringsW: the length without the closing null when the
    // list fits, otherwise the size needed with it. One drive "E:\" with its null is 4 characters,
    // so a buffer of 5 gets the list and the answer 4, and a smaller one gets the answer 5.
    c.logicalDrives = [this](DWORD size, wchar_t* buffer) -> DWORD {
      std::wstring all;
      for (const Drive& d : drives) all += std::wstring(1, d.letter) + L":\\" + L'\0';
      if (all.size() + 1 > size) return static_cast<DWORD>(all.size() + 1);
      // The extra character is the string's own terminator, which gives the list its second,
      // closing null.
      std::memcpy(buffer, all.c_str(), (all.size() + 1) * sizeof(wchar_t));
      return static_cast<DWORD>(all.size());
    };
    c.driveType = [this](const wchar_t* root) -> UINT {
      const Drive* d = find(root[0]);
      return d ? d->type : DRIVE_NO_ROOT_DIR;
    };
    c.createFile = [this](const wchar_t* path, DWORD access, DWORD) -> HANDLE {
      opened.push_back(path);
      const std::wstring p(path);
      bool ok = false;
      // A physical drive opens only with no access rights asked for, so a backend that wants to
      // read or write it gets no vendor text here.
      if (p.starts_with(L"\\\\.\\PhysicalDrive")) {
        ok = access == 0;
      } else if (p.size() == 6 && p.starts_with(L"\\\\.\\") && p[5] == L':') {
        // A volume path such as \\.\E: has six characters, with the letter at index 4 and no
        // backslash at the end.
        const Drive* d = find(p[4]);
        ok = d && d->volumeOpens;
        // Only an open that asks to write meets this failure; a volume opened for queries alone is
        // not affected.
        if (ok && (access & GENERIC_WRITE) && openFailure != 0) {
          SetLastError(openFailure);
          return INVALID_HANDLE_VALUE;
        }
      }
      if (!ok) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      // The path is already in `opened`, so the first handle is 0x201 and no number is given
      // twice. A handle kept after its close therefore never matches a later one.
      const HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x200 + opened.size()));
      open[h] = p;
      return h;
    };
    c.ioctl = [this](HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned) -> BOOL {
      // at() throws for a handle that was closed or never given out, so a call on one cannot pass
      // unnoticed.
      const std::wstring& path = open.at(h);
      if (code == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS) {
        const Drive* d = find(path[4]);
        if (!d->extentsKnown || outSize < sizeof(VOLUME_DISK_EXTENTS))
          return fail(ERROR_INVALID_FUNCTION);
        auto* e = static_cast<VOLUME_DISK_EXTENTS*>(out);
        e->NumberOfDiskExtents = 1;
        // This number is the link from the letter to the physical drive: the backend puts it into
        // the PhysicalDrive path, and byDisk finds the drive again from there.
        e->Extents[0].DiskNumber = d->diskNumber;
        *returned = sizeof(VOLUME_DISK_EXTENTS);
        return TRUE;
      }
      if (code == IOCTL_STORAGE_QUERY_PROPERTY) {
        const auto* q = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
        if (inSize < sizeof *q || q->PropertyId != StorageDeviceProperty ||
            q->QueryType != PropertyStandardQuery) {
          return fail(ERROR_INVALID_PARAMETER);
        }
        // The prefix \\.\PhysicalDrive is 17 characters long, so the rest is the disk number:
        // PhysicalDrive4 gives 4.
        const Drive* d = byDisk(std::stoul(path.substr(17)));
        // Only a missing vendor fails the query. An empty one goes on and gets a descriptor with
        // no vendor text.
        if (!d || !d->vendor) return fail(ERROR_NOT_SUPPORTED);
        auto* desc = static_cast<STORAGE_DEVICE_DESCRIPTOR*>(out);
        // The zeroing also leaves VendorIdOffset at 0, which is how a descriptor says that it has
        // no vendor id.
        std::memset(out, 0, outSize);
        desc->Size = outSize;
        if (!d->vendor->empty()) {
          // The offset counts from the start of the descriptor. The gap of 4 bytes makes sure that
          // the backend follows the offset and does not take the text to begin right behind the
          // structure.
          desc->VendorIdOffset = sizeof(STORAGE_DEVICE_DESCRIPTOR) + 4;
          std::memcpy(static_cast<char*>(out) + desc->VendorIdOffset, d->vendor->c_str(),
                      d->vendor->size() + 1);
        }
        *returned = outSize;
        return TRUE;
      }
      // Recorded before the failure is decided, so the counts in the tests include the step that
      // was refused.
      volumeControls.push_back(code);
      if (code == failing) return fail(failure);
      return TRUE;
    };
    // TRUE only for a handle that is still open; closing it a second time gives FALSE.
    c.closeHandle = [this](HANDLE h) { return open.erase(h) == 1 ? TRUE : FALSE; };
    return c;
  }

 private:
  // Sets the error as the system does, so the backend finds its reason in GetLastError.
  static BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
  }
  // Ignores case, because a script may hold 'g' while the backend asks for 'G'. The pointer is
  // good only as long as `drives` is not changed.
  const Drive* find(wchar_t letter) const {
    for (const Drive& d : drives)
      if (std::towupper(d.letter) == std::towupper(letter)) return &d;
    return nullptr;
  }
  const Drive* byDisk(DWORD number) const {
    for (const Drive& d : drives)
      if (d.diskNumber == number) return &d;
    return nullptr;
  }
};

TEST(StorageDrives, ListsRemovableLettersFromZDownToCWithTheirVendorText) {
  ScriptedDrives script;
  // A is removable but lies outside the range Z to C; C, D and K are left out by their type. H and
  // J fail at different steps on the way to the vendor text and must be listed all the same.
  script.drives = {{L'a', DRIVE_REMOVABLE, true, true, 9, "JL  DEVI"},
                   {L'C', DRIVE_FIXED, true, true, 0, "ATA"},
                   {L'E', DRIVE_REMOVABLE, true, true, 1, "JL  DEVI"},
                   {L'D', DRIVE_CDROM, true, true, 2, "HL-DT-ST"},
                   {L'K', DRIVE_REMOTE, true, true, 3, "x"},
                   {L'g', DRIVE_REMOVABLE, true, true, 4, "tolvetg "},
                   {L'H', DRIVE_REMOVABLE, false, true, 5, "JL  DEVI"},
                   {L'J', DRIVE_REMOVABLE, true, false, 6, "JL  DEVI"},
                   {L'F', DRIVE_REMOVABLE, true, true, 7, ""}};
  auto backend = ZEF_DriveBackend_createStorage(script.calls());
  const std::vector<DriveBackendDrive> drives = backend->list();
  std::vector<std::string> roots;
  for (const DriveBackendDrive& d : drives) roots.push_back(d.root.string());
  // The order comes from the backend, not from the script, and the script's 'g' comes back as a
  // capital.
  EXPECT_EQ(roots, (std::vector<std::string>{"J:\\", "H:\\", "G:\\", "F:\\", "E:\\"}));
  // Stops the test here on a wrong count, since the lines below index all five entries.
  ASSERT_EQ(drives.size(), 5u);
  EXPECT_EQ(drives[0].vendor, std::nullopt) << "no disk extents: no vendor text";
  EXPECT_EQ(drives[1].vendor, std::nullopt) << "the volume does not open";
  EXPECT_EQ(drives[2].vendor, "tolvetg ") << "as the storage reports it, uncleaned";
  EXPECT_EQ(drives[2].device, "\\\\.\\G:");
  EXPECT_EQ(drives[3].vendor, "") << "a descriptor without a vendor text";
  EXPECT_EQ(drives[4].vendor, "JL  DEVI");
  EXPECT_TRUE(script.open.empty()) << "every volume and physical drive closed again";
}

// The detection rules as the scan meets them through this backend. Q: has no
// file system here, so no marker file is found and the trigger file is not
// written; the eject still goes out.
TEST(StorageDrives, EachVendorTextIsDetectedByItsRule) {
  struct Case {
    std::optional<std::string> vendor;
    int code;
    std::uint32_t diskCode;
    bool ejected;
  };
  // The disk code is the four bytes behind "qorv" read as a little-endian number: "AB12" is 41 42
  // 31 32, which gives 0x32314241. With only "AB" behind it the code is 0. Case matters for "qorv"
  // but not for "JL  DEVI", and the longer hex text decodes to "JL  DEVI " with a space at its
  // end.
  const Case cases[] = {
      {"JL  DEVI", ZEF_DISK_DEVICE, 0, false},
      {"jl  devi", ZEF_DISK_DEVICE, 0, false},
      {"qorvAB12", ZEF_DISK_DEVICE, 0x32314241, false},
      {"  xqorvAB", ZEF_DISK_DEVICE, 0, false},
      {"QORV1234", ZEF_DISK_NOTHING, 0, false},
      {"4a4c2020", ZEF_DISK_NOTHING, 0, false},  // hex for "JL  ", trimmed to "JL"
      {"4a4c20204445564920", ZEF_DISK_DEVICE, 0, false},
      {"tolvetg ", ZEF_DISK_MODE_SWITCH, 0, true},
      {"", ZEF_DISK_NOTHING, 0, false},
      {std::nullopt, ZEF_DISK_NOTHING, 0, false},
  };
  for (const Case& c : cases) {
    ScriptedDrives script;
    script.drives = {{L'Q', DRIVE_REMOVABLE, true, true, 1, c.vendor}};
    auto backend = ZEF_DriveBackend_createStorage(script.calls());
    // When the scan reports no drive these values stay, and the ZEF_DISK_NOTHING cases compare
    // against them.
    int found = ZEF_DISK_NOTHING;
    std::uint32_t diskCode = 0;
    ZEF_Disk_scan(backend.get(), [&](int code, const fs::path& root, std::uint32_t extra) {
      EXPECT_EQ(root, fs::path("Q:\\"));
      found = code;
      diskCode = extra;
    });
    const std::string what = c.vendor.value_or("(no descriptor)");
    EXPECT_EQ(found, c.code) << what;
    EXPECT_EQ(diskCode, c.diskCode) << what;
    EXPECT_EQ(!script.volumeControls.empty(), c.ejected) << what;
    // Identifying the one drive by its root must agree with what the scan found for it.
    if (c.code != ZEF_DISK_MODE_SWITCH) {
      EXPECT_EQ(ZEF_Disk_identify(backend.get(), "Q:\\"), c.code) << what;
    }
  }
}

TEST(StorageDrives, EjectLocksDismountsAndEjectsTheVolume) {
  ScriptedDrives script;
  script.drives = {{L'E', DRIVE_REMOVABLE, true, true, 1, "tolvetg"}};
  auto backend = ZEF_DriveBackend_createStorage(script.calls());
  const std::vector<DriveBackendDrive> drives = backend->list();
  ASSERT_EQ(drives.size(), 1u);
  std::string why;
  EXPECT_TRUE(backend->eject(drives[0], &why)) << why;
  // The order is part of the check. The lock comes first because it fails while files are open on
  // the volume, and the dismount then happens under that lock; the removal setting comes before
  // the eject command.
  EXPECT_EQ(script.volumeControls,
            (std::vector<DWORD>{FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME,
                                IOCTL_STORAGE_MEDIA_REMOVAL, IOCTL_STORAGE_EJECT_MEDIA}));
  // The last path opened is the volume itself; the eject opens no physical drive after it.
  EXPECT_EQ(script.opened.back(), L"\\\\.\\E:");
  EXPECT_TRUE(script.open.empty());
}

TEST(StorageDrives, ARefusedEjectSaysWhyAndStopsThere) {
  struct Case {
    DWORD openFailure;
    DWORD failing;
    DWORD failure;
    const char* mentions;   // in the system's reason
    const char* boxReason;  // in the reason the window shows
    std::size_t controls;   // sent before it stopped
  };
  // The last number follows from the order of the steps: a refused open sends 0 controls, a
  // refused lock 1, a refused dismount 2 and a refused eject command 4. In the last row the third
  // control fails and the fourth is still sent; its null texts mark an eject that succeeds.
  const Case cases[] = {
      {0, FSCTL_LOCK_VOLUME, ERROR_ACCESS_DENIED, "busy", "the drive is busy", 1},
      {0, FSCTL_LOCK_VOLUME, ERROR_SHARING_VIOLATION, "busy", "the drive is busy", 1},
      {ERROR_ACCESS_DENIED, 0, 0, "not authorized", "does not let this user eject", 0},
      {0, FSCTL_DISMOUNT_VOLUME, ERROR_INVALID_FUNCTION, "cannot dismount", "refused the eject", 2},
      {0, IOCTL_STORAGE_EJECT_MEDIA, ERROR_NOT_READY, "eject command", "refused the eject", 4},
      // A drive that takes no removal lock is still ejected.
      {0, IOCTL_STORAGE_MEDIA_REMOVAL, ERROR_INVALID_FUNCTION, nullptr, nullptr, 4},
  };
  for (const Case& c : cases) {
    ScriptedDrives script;
    script.drives = {{L'E', DRIVE_REMOVABLE, true, true, 1, "tolvetg"}};
    script.openFailure = c.openFailure;
    script.failing = c.failing;
    script.failure = c.failure;
    auto backend = ZEF_DriveBackend_createStorage(script.calls());
    // The drive is listed even when its volume cannot be opened, so the case with an open failure
    // gets this far too.
    const DriveBackendDrive drive = backend->list().at(0);
    std::string why;
    const bool ejected = backend->eject(drive, &why);
    EXPECT_EQ(script.volumeControls.size(), c.controls) << why;
    // The volume must be closed whichever step was refused.
    EXPECT_TRUE(script.open.empty());
    if (c.mentions == nullptr) {
      EXPECT_TRUE(ejected) << why;
      continue;
    }
    EXPECT_FALSE(ejected);
    EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
    // The window's reason is worked out from the backend's text, so a change to that wording can
    // break this match as well.
    EXPECT_NE(ZEF_EjectRefusal_reason(why).find(c.boxReason), std::string::npos)
        << ZEF_EjectRefusal_reason(why);
  }
}

// What the scan does with a refused eject: the log has the system's reason,
// the drive goes to the scan's refusal (not to the drives found), and the
// window's box says what to do.
TEST(StorageDrives, ARefusedEjectReachesTheLogAndTheScansRefusal) {
  ScriptedDrives script;
  script.drives = {{L'Q', DRIVE_REMOVABLE, true, true, 1, "tolvetg"}};
  script.failing = FSCTL_LOCK_VOLUME;
  script.failure = ERROR_ACCESS_DENIED;
  auto backend = ZEF_DriveBackend_createStorage(script.calls());
  // Set up before the scan so that it catches the line the scan logs.
  testsupport::LogCapture log;
  int found = 0;
  std::vector<std::pair<fs::path, std::string>> refused;
  ZEF_Disk_scan(
      backend.get(), [&](int, const fs::path&, std::uint32_t) { ++found; },
      [&](const fs::path& root, const std::string& why) { refused.emplace_back(root, why); });
  EXPECT_EQ(found, 0);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].first, fs::path("Q:\\"));
  const std::string& why = refused[0].second;
  // rfind with position 0 looks only at the start, so this checks how the text begins.
  EXPECT_EQ(why.rfind("the drive is busy (files are open on it): ", 0), 0u) << why;
  // ERROR_ACCESS_DENIED is 5, the failure scripted for the lock.
  EXPECT_NE(why.find("(error 5)"), std::string::npos) << why;
  const std::vector<std::string> lines = log.lines();
  // The doubled colon is right: the first belongs to the device name \\.\Q: and the second
  // separates it from the reason.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cannot eject \\\\.\\Q:: " + why), lines.end())
      << testing::PrintToString(lines);
  const std::u16string box = ZEF_EjectRefusal_boxText(why);
  EXPECT_EQ(box.rfind(kZEF_EjectRefusedText, 0), 0u);
  EXPECT_NE(box.find(u"The drive is busy: close the files and windows open on it"),
            std::u16string::npos);
  EXPECT_TRUE(script.open.empty());
}

// The system's calls under Wine: E: is the test prefix's removable drive over
// a folder (cmake/wine-test.sh). Wine's storage answers no vendor text, so
// the drive is listed but recognised by no vendor rule, nor by its marker.
TEST(StorageDrivesSystem, ListsThePrefixsRemovableDrive) {
  auto backend = ZEF_DriveBackend_createStorage();
  const std::vector<DriveBackendDrive> drives = backend->list();
  for (const DriveBackendDrive& d : drives) {
    std::printf("removable %s (%s) vendor %s\n", d.root.string().c_str(), d.device.c_str(),
                d.vendor ? ("\"" + *d.vendor + "\"").c_str() : "unknown");
  }
  // Checked only after the listing, so the system's calls run even where the test is then skipped.
  if (GetDriveTypeW(L"E:\\") != DRIVE_REMOVABLE) GTEST_SKIP() << "E: is no removable drive here";
  bool listed = false;
  // Other removable drives may be present, so only E: is looked for.
  for (const DriveBackendDrive& d : drives) listed = listed || d.root == fs::path("E:\\");
  EXPECT_TRUE(listed);
}

}  // namespace
