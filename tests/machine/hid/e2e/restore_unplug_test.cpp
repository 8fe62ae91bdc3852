// A restore the device's removal cuts off in each region of the backup (the
// first write into it already sent, the region erased): the restore fails
// and names the region, and a second restore of the same backup, once the
// device is back, leaves its memory as when the backup was taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/backup_task.h"
#include "app/restore_task.h"
#include "hid_stack.h"
#include "machine/hid/hid_commands.h"

using namespace hidstack;

namespace {

namespace fs = std::filesystem;

// The device over the image, opened as it is plugged in.
struct Plugged {
  explicit Plugged(const fs::path& image) : stack(options(image)) { EXPECT_EQ(stack.open(), 1); }
  static ZEF_SimHidOptions options(const fs::path& image) {
    ZEF_SimHidOptions o;
    o.image = image.string();
    o.create = true;
    return o;
  }
  Stack stack;
};

TEST(RestoreUnplug, ASecondRestoreBringsBackADeviceCutOffInEachRegion) {
  TempDir dir;
  PackageOptions b;
  b.imageSize = 12 * 1024;
  b.gpsPoints = 400;
  const fs::path packageA = buildPackage(dir, PackageOptions{}, "a.kpx");
  const fs::path packageB = buildPackage(dir, b, "b.kpx");
  const fs::path image = dir / "flash.img";
  const fs::path file = dir / "a.tbk";
  {
    Plugged device(image);
    ASSERT_EQ(device.stack.update(packageA).outcome(), ZEF_UpdateOutcome::succeeded);
  }
  {
    // Plugged in again: the records A moved to the upper layout get their client id.
    Plugged device(image);
    ZEF_BackupRequest request;
    request.file = file;
    // Also where B writes, so that the image after A comes back whole.
    testsupport::Expected planB;
    testsupport::planFor(device.stack.devices(), packageB, planB);
    request.planned = &planB.plan.deviceInfo;
    ASSERT_TRUE(ZEF_BackupTask_run(device.stack.devices(), request));
  }
  const std::string afterA = testsupport::slurp(image);
  auto backup = ZEF_Backup_read(file);
  ASSERT_TRUE(backup) << backup.error();
  ASSERT_EQ(backup->regions.size(), 4u);

  for (const ZEF_BackupRegion& region : backup->regions) {
    SCOPED_TRACE(region.name);
    {
      Plugged device(image);
      ASSERT_EQ(device.stack.update(packageB).outcome(), ZEF_UpdateOutcome::succeeded);
    }
    {
      Plugged device(image);
      // Gone as its first write into the region goes out (the region erased).
      device.stack.onFrame([&device, &region](const SentFrame& f) {
        const std::uint64_t at = std::uint64_t{f.a} * 256;
        if (f.command == ZEF_HID_WRITE_MEMORY && at >= region.address &&
            at < region.address + region.length)
          device.stack.sim->unplug();
      });
      const ZEF_RestoreReport cut = ZEF_RestoreTask_run(device.stack.devices(), *backup, false);
      EXPECT_EQ(cut.outcome, ZEF_RestoreOutcome::failed);
      EXPECT_NE(cut.reason.find("restoring " + region.name), std::string::npos) << cut.reason;
    }
    ASSERT_NE(differs(testsupport::slurp(image), afterA), "");
    {
      Plugged device(image);
      const ZEF_RestoreReport again = ZEF_RestoreTask_run(device.stack.devices(), *backup, false);
      ASSERT_EQ(again.outcome, ZEF_RestoreOutcome::restored) << again.reason;
      EXPECT_EQ(again.regionsDone, 4u);
    }
    EXPECT_EQ(differs(testsupport::slurp(image), afterA), "");
  }
}

}  // namespace
