// The Linux drive backend against emulated block devices: a "JL  DEVI" USB
// stick, a removable "tolvetg" disk that is not on USB, a USB disk whose
// vendor text is hex-encoded, and a fixed disk that must be ignored, with a
// mount table of the test's own. Runs under umockdev-wrapper; without it
// the tests skip. The desktop user's eject goes to the udisks2 stand-in on a
// private bus.
#include <gtest/gtest.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "machine/disk/disk_detect.h"
#include "platform/drives/linux_drive_backend.h"
#include "platform/drives/mount_table.h"
#include "support/log_capture.h"
#include "support/udisks_mock.h"
#include "tarnlo_settings.h"

namespace {

// A device description in umockdev's text form: P is the sysfs path, N the device node, E a udev
// property, A a sysfs attribute and L a link, with an empty line between devices. The disks cover
// the combinations that decide whether a drive counts: sda is neither removable nor on USB, sdb is
// both, sdc is only removable and sdd is only on USB. The vendor text belongs to the SCSI device
// above each disk, so it has to be looked up through the parent or the `device` link.
constexpr const char* kDevices =
    // The fixed disk: not removable, not on USB.
    "P: /devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=ATA     \n"
    "\n"
    "P: /devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda\n"
    "N: sda\n"
    "L: device=../../../0:0:0:0\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=disk\n"
    "E: DEVNAME=/dev/sda\n"
    "A: removable=0\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1\n"
    "N: sda1\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=partition\n"
    "E: DEVNAME=/dev/sda1\n"
    "\n"
    // The Jieli stick on USB, mounted through its partition.
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "A: idVendor=4a4c\n"
    "A: idProduct=0001\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_interface\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=JL  DEVI\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb\n"
    "N: sdb\n"
    "L: device=../../../6:0:0:0\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=disk\n"
    "E: DEVNAME=/dev/sdb\n"
    "A: removable=1\n"
    "\n"
    "P: "
    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1\n"
    "N: sdb1\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=partition\n"
    "E: DEVNAME=/dev/sdb1\n"
    "\n"
    // The mode-switch device: removable, on a card-reader host rather than USB,
    // its file system on the whole disk.
    "P: /devices/platform/reader/host7/target7:0:0/7:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=tolvetg \n"
    "\n"
    "P: /devices/platform/reader/host7/target7:0:0/7:0:0:0/block/sdc\n"
    "N: sdc\n"
    "L: device=../../../7:0:0:0\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=disk\n"
    "E: DEVNAME=/dev/sdc\n"
    "A: removable=1\n"
    "\n"
    // A USB disk that says it is not removable, with a hex-encoded vendor text.
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_interface\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host8/target8:0:0/8:0:0:0\n"
    "E: SUBSYSTEM=scsi\n"
    "E: DEVTYPE=scsi_device\n"
    "A: vendor=4a4c2020\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host8/target8:0:0/8:0:0:0/block/sdd\n"
    "N: sdd\n"
    "L: device=../../../8:0:0:0\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=disk\n"
    "E: DEVNAME=/dev/sdd\n"
    "A: removable=0\n"
    "\n"
    "P: "
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host8/target8:0:0/8:0:0:0/block/sdd/sdd1\n"
    "N: sdd1\n"
    "E: SUBSYSTEM=block\n"
    "E: DEVTYPE=partition\n"
    "E: DEVNAME=/dev/sdd1\n";

// umockdev-wrapper works by preloading its library, so the library's name in LD_PRELOAD shows that
// the process was started through it. An unset variable counts as no.
bool underWrapper() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::string_view(preload).find("umockdev") != std::string_view::npos;
}

// The SCSI commands the emulated stick received (operation code, byte 4).
std::mutex scsiLock;
// Filled by the ioctl handler and read by the tests, in both cases under `scsiLock`. SetUp empties
// it, so a test sees only its own commands.
std::vector<std::pair<std::uint8_t, std::uint8_t>> scsiSeen;

// Plays the stick's side of an SG_IO call: it copies the command out of the caller's memory, notes
// it and reports success. TRUE tells umockdev that the request has been dealt with, FALSE that it
// has not.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  if (umockdev_ioctl_client_get_request(client) != SG_IO) {
    // ENOTTY is what a real device answers to a request it does not know.
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // The ioctl argument is a pointer in the client, so the header must first be fetched through it;
  // a null result means that the memory could not be read.
  UMockdevIoctlData* header = umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr);
  if (header == nullptr) return FALSE;
  const auto* io = reinterpret_cast<const sg_io_hdr_t*>(header->data);
  // The header in turn only points to the command bytes, which takes a second fetch of `cmd_len`
  // bytes from the address in `cmdp`.
  UMockdevIoctlData* cdb =
      umockdev_ioctl_data_resolve(header, offsetof(sg_io_hdr_t, cmdp), io->cmd_len, nullptr);
  if (cdb == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> guard(scsiLock);
    // Byte 4 exists only in commands of five bytes or more; a shorter one is noted with 0.
    scsiSeen.emplace_back(cdb->data[0], io->cmd_len > 4 ? cdb->data[4] : 0);
  }
  // Nothing is written back into the header, so the status fields stay as the caller set them.
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

// Gives each test a folder with mount points and a mount table, the emulated devices, and a
// backend that ejects directly. The devices must be in the testbed before the ioctl handler can be
// attached to one of them.
class LinuxDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body but still runs TearDown, which therefore has to cope
    // with members that were not set.
    if (!underWrapper()) GTEST_SKIP() << "needs umockdev-wrapper";
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnlo-drives-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so `pattern` holds the real folder
    // name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
    for (const char* name : {"fixed", "media/JL STICK", "media/tolv", "media/hex"}) {
      std::filesystem::create_directories(tmp_ / name);
    }
    // Mount points are the test's own folders: an unmount of one finds
    // nothing mounted there.
    std::ofstream table(tmp_ / "mounts");
    // Mount tables write a space in a path as the octal escape \040, which the backend has to turn
    // back into "JL STICK". The sysfs line has no device node behind it, and sdd1 is listed twice
    // to show which mount point is taken.
    table << "sysfs /sys sysfs rw 0 0\n"
          << "/dev/sda1 " << (tmp_ / "fixed").string() << " ext4 rw 0 0\n"
          << "/dev/sdb1 " << (tmp_ / "media").string() << "/JL\\040STICK vfat rw 0 0\n"
          << "/dev/sdc " << (tmp_ / "media/tolv").string() << " vfat rw 0 0\n"
          << "/dev/sdd1 " << (tmp_ / "media/hex").string() << " vfat rw 0 0\n"
          << "/dev/sdd1 /elsewhere/bind vfat rw 0 0\n";
    // Flushes the table to disk before a backend reads it.
    table.close();

    testbed_ = umockdev_testbed_new();
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_, kDevices, &error))
        << (error ? error->message : "");
    ioctl_ = umockdev_ioctl_base_new();
    g_signal_connect(ioctl_, "handle-ioctl", G_CALLBACK(onIoctl), nullptr);
    // Only the stick's whole disk gets the handler, so a command counts as received only if it was
    // sent to /dev/sdb and not to the partition.
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed_, "/dev/sdb", ioctl_, &error))
        << (error ? error->message : "");
    backend_ = ZEF_DriveBackend_createLinux(optionsFor(ZEF_EjectWay::direct));
    ASSERT_TRUE(backend_);
    std::lock_guard<std::mutex> guard(scsiLock);
    scsiSeen.clear();
  }
  ZEF_LinuxDriveOptions optionsFor(ZEF_EjectWay way) const {
    ZEF_LinuxDriveOptions options;
    options.mountTable = tmp_ / "mounts";
    options.ejectWay = way;
    return options;
  }
  void TearDown() override {
    // The backend goes first, while the testbed it looks at still exists.
    backend_.reset();
    if (ioctl_) g_object_unref(ioctl_);
    if (testbed_) g_object_unref(testbed_);
    std::error_code ec;
    // The folder name is empty if setup stopped before creating it. The error code keeps a failed
    // removal from throwing out of TearDown.
    if (!tmp_.empty()) std::filesystem::remove_all(tmp_, ec);
  }

  std::filesystem::path tmp_;
  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* ioctl_ = nullptr;
  std::unique_ptr<DriveBackend> backend_;
};

// The order is that of the paths compared downwards by character: "tolv" before "hex" before "JL
// STICK", as lower-case letters rank above capitals. The tests below rely on it when they use
// `drives[2]` as the stick.
TEST_F(LinuxDrives, ListsRemovableDrivesHighestMountPointFirst) {
  const std::vector<DriveBackendDrive> drives = backend_->list();
  ASSERT_EQ(drives.size(), 3u);  // the fixed disk is not among them
  EXPECT_EQ(drives[0].root, tmp_ / "media/tolv");
  EXPECT_EQ(drives[0].device, "/dev/sdc");
  // The vendor text comes through raw, with its trailing space, and the hex text further down is
  // not decoded either. Making sense of it is left to the detection.
  EXPECT_EQ(drives[0].vendor, "tolvetg ");
  EXPECT_EQ(drives[1].root, tmp_ / "media/hex");  // its first mount only
  EXPECT_EQ(drives[1].device, "/dev/sdd1");
  EXPECT_EQ(drives[1].vendor, "4a4c2020");
  EXPECT_EQ(drives[2].root, tmp_ / "media/JL STICK");
  EXPECT_EQ(drives[2].device, "/dev/sdb1");
  EXPECT_EQ(drives[2].vendor, "JL  DEVI");
}

TEST_F(LinuxDrives, DetectionRecognisesTheBrandsDrives) {
  EXPECT_EQ(ZEF_Disk_identify(backend_.get(), tmp_ / "media/JL STICK"), ZEF_DISK_DEVICE);
  EXPECT_EQ(ZEF_Disk_identify(backend_.get(), tmp_ / "media/tolv"), ZEF_DISK_MODE_SWITCH);
  EXPECT_EQ(ZEF_Disk_identify(backend_.get(), tmp_ / "media/hex"), ZEF_DISK_NOTHING);  // "JL"
  EXPECT_EQ(ZEF_Disk_identify(backend_.get(), tmp_ / "fixed"), ZEF_DISK_NOTHING);

  std::vector<std::pair<int, std::filesystem::path>> found;
  // Detection reports the mode-switch drive with code 1 and the stick with code 2, in the order of
  // the drive list. The hex drive is listed by the backend but gets no callback.
  ZEF_Disk_scan(backend_.get(), [&](int code, const std::filesystem::path& root, std::uint32_t) {
    found.emplace_back(code, root);
  });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], std::make_pair(1, tmp_ / "media/tolv"));
  EXPECT_EQ(found[1], std::make_pair(2, tmp_ / "media/JL STICK"));
  const std::string_view trigger = zef_settings::kModeSwitchTrigger;
  std::ifstream in(tmp_ / "media/tolv/1.txt", std::ios::binary);
  // Detection does more than report: by now the mode-switch drive has a 1.txt in its root that
  // holds exactly the trigger text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), trigger);
}

TEST_F(LinuxDrives, EjectSendsTheScsiEjectToTheDisk) {
  const std::vector<DriveBackendDrive> drives = backend_->list();
  ASSERT_EQ(drives.size(), 3u);
  // The drive is named by its partition /dev/sdb1, yet the commands must reach the parent disk,
  // where the handler listens.
  EXPECT_TRUE(backend_->eject(drives[2]));
  std::lock_guard<std::mutex> guard(scsiLock);
  // In SCSI terms: 0x1E with 0 allows the medium to be removed, 0x1B with 1 starts the unit, and
  // 0x1B with 2 ejects it. The order matters, since a locked medium would not come out.
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {
      {0x1E, 0x00}, {0x1B, 0x01}, {0x1B, 0x02}};
  EXPECT_EQ(scsiSeen, expected);
}

// The same drive as a desktop user: udisks2 unmounts and ejects it, and a
// refusal fails the eject with the reason in the log. No SCSI command is
// sent either way.
TEST_F(LinuxDrives, AsADesktopUserTheEjectGoesThroughUdisks2) {
#ifndef TARNLO_DBUSMOCK_PYTHON
  GTEST_SKIP() << "python3-dbusmock was not found at configure time";
#else
  testsupport::UdisksMock mock;
  ASSERT_TRUE(mock.ok()) << "the private bus or the udisks2 stand-in did not start:\n"
                         << mock.log();
  ZEF_LinuxDriveOptions desktop = optionsFor(ZEF_EjectWay::udisks);
  // Points the backend at the private bus, so that the machine's own udisks2 is left alone.
  desktop.udisks.busAddress = mock.address();
  auto backend = ZEF_DriveBackend_createLinux(desktop);
  ASSERT_TRUE(backend);
  const std::vector<DriveBackendDrive> drives = backend->list();
  ASSERT_EQ(drives.size(), 3u);
  ASSERT_EQ(drives[2].device, "/dev/sdb1");

  EXPECT_TRUE(backend->eject(drives[2]));
  using Calls = std::vector<std::string>;
  // udisks2 splits the work over two objects: the file system is unmounted on the partition's
  // block device, then the eject is called on the drive.
  EXPECT_EQ(mock.calls(mock.object("block_devices/sdb1")), Calls{"Unmount"});
  EXPECT_EQ(mock.calls(mock.object("drives/JL_STICK")), Calls{"Eject"});

  ASSERT_TRUE(mock.reset());
  // Only the drive's Eject is refused, which is why the message expected below speaks of ejecting
  // and not of unmounting.
  ASSERT_TRUE(mock.refuse(mock.object("drives/JL_STICK"), "org.freedesktop.UDisks2.Drive", "Eject",
                          "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"));
  // Starts after the successful eject, so the single line expected belongs to the refused one.
  testsupport::LogCapture log;
  EXPECT_FALSE(backend->eject(drives[2]));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(
      log.lines()[0],
      "cannot eject /dev/sdb1 as a desktop user (only root may unmount and eject directly): "
      "udisks2 refused to eject /dev/sdb1: org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain: "
      "Not authorized to perform operation");

  // The handler from SetUp is still attached to the stick, so a fallback to the direct way would
  // have left commands here.
  std::lock_guard<std::mutex> guard(scsiLock);
  EXPECT_TRUE(scsiSeen.empty());
#endif
}

TEST_F(LinuxDrives, EjectRefusesADriveThatIsNotRemovable) {
  // sda1 exists but its disk is neither removable nor on USB, and /dev/nothing does not exist at
  // all. The backend must look at the device again instead of relying on the caller to pass only
  // listed drives.
  EXPECT_FALSE(backend_->eject({tmp_ / "fixed", "/dev/sda1", std::nullopt}));
  EXPECT_FALSE(backend_->eject({tmp_ / "x", "/dev/nothing", std::nullopt}));
  std::lock_guard<std::mutex> guard(scsiLock);
  EXPECT_TRUE(scsiSeen.empty());
}

// A table that cannot be opened is no reason to fail creation: the backend is still made, and its
// list is simply empty.
TEST_F(LinuxDrives, AMissingMountTableGivesNoDrives) {
  ZEF_LinuxDriveOptions options;
  options.mountTable = tmp_ / "no-such-table";
  auto backend = ZEF_DriveBackend_createLinux(options);
  ASSERT_TRUE(backend);
  EXPECT_TRUE(backend->list().empty());
}

}  // namespace
