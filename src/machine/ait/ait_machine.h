// The dashcam machine: a drive whose root holds "info.bin". Its firmware
// image is not written by Tarnlo but by the chip vendor's download tool:
// the machine puts the package's display, voice and gps data into the
// tool's resource files and has the tool build "SD_UpdateDV.bin" into the
// drive's root (ait_tool.h drives the tool). The memory size comes from the
// tool's folder, so the machine fits a package only once the tool is there.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "machine/ait/ait_tool.h"
#include "machine/device_records.h"
#include "machine/machine.h"
#include "machine/progress.h"
#include "package/device_records.h"
#include "package/update_plan.h"

struct ZEF_MachineManager;
class ZEF_Clock;

// The tool's output in the drive's root.
inline constexpr std::string_view kZEF_AitOutputFile = "SD_UpdateDV.bin";
// The tool's resource files, in its "CodeRes" folder.
inline constexpr std::string_view kZEF_AitDisplayFile = "Photo.dat";
inline constexpr std::string_view kZEF_AitVoiceFile = "Voice.dat";
inline constexpr std::string_view kZEF_AitGpsFile = "ComPort.dat";
// Resource files are written in pieces of this size.
inline constexpr std::size_t kZEF_AitFilePiece = 512;

// Results of ZEF_Ait_write.
enum ZEF_AitWriteResult : int {
  ZEF_AIT_WRITE_OK = 0,
  ZEF_AIT_WRITE_DISPLAY_FILE = -1,
  ZEF_AIT_WRITE_VOICE_OR_GPS_FILE = -2,
  ZEF_AIT_WRITE_NO_OUTPUT = -3,  // the tool did not write its image (or is not there)
};

struct ZEF_AitMachineDeps {
  // The re-check waits this long for the drive to settle, on this clock
  // (null: the steady clock).
  int recheckDelayMs = 500;
  ZEF_Clock* clock = nullptr;
};

// The dashcam's vendor tool as the Update job fetches it (ait_bundle.h).
class ZEF_AitVendorTool final : public zef::machine::VendorTool {
 public:
  std::filesystem::path installed() const override;
  ZEF_Result<void> copyInstalled(const std::filesystem::path& installed,
                                 const std::filesystem::path& work) override;
  ZEF_Result<void> unpack(const std::filesystem::path& archive,
                          const std::filesystem::path& work) override;
  bool needsFirstStart() const override;
};

class ZEF_MachineAit final : public zef::machine::Machine, public ZEF_AitToolRoomTaker {
 public:
  ZEF_MachineAit(ZEF_Progress* progress, ZEF_AitMachineDeps deps);

  // Machine
  ZEF_MachineKind kind() const override { return ZEF_MACHINE_AIT; }
  bool open(const ZEF_MachinePlace& place) override { return open(place.drive); }
  bool connected() const override { return connectedState.load() != 0; }
  void close() override { setConnected(0); }
  // Waits a little, then: the device's info file opens.
  bool recheck(const ZEF_ExchangeHold& hold) override;
  // The lock named after the drive, as for a disk device.
  ZEF_DeviceLockTarget lockTargetFor(const ZEF_MachinePlace& place) const override {
    ZEF_DeviceLockTarget target;
    target.drive = place.drive;
    return target;
  }
  ZEF_DeviceInfo info() const override;
  ZEF_ApnRecord apn() const override { return {}; }  // a dashcam keeps none
  ZEF_Platform platform() const override { return ZEF_Platform::dashcam; }
  int writePackage(const ZEF_UpdatePlan& plan, const Package& package,
                   const ZEF_WriteOptions& options) override;
  zef::machine::VendorTool* vendorTool() override { return &tool_; }
  // Takes the vendor tool in `folder` (its room, its window) for this dashcam.
  ZEF_ToolPreparation prepareTool(const std::filesystem::path& folder,
                                  ZEF_ToolFailure* failure) override;
  std::vector<ZEF_MachineFact> ownFacts() const override;

  // Stores the root (a separator appended when it does not end with one),
  // marks the machine connected and reads "info.bin": true when it opened
  // and began with the marker, else false (the machine stays connected).
  bool open(const std::filesystem::path& root);
  int connectionState() const { return connectedState.load(); }  // 0 or 1
  void setConnected(int state) { connectedState.store(state); }
  // Waits a little, then: the device's info file opens.
  bool stillPresent();
  // The drive root, always ending with a separator ("/" here).
  std::filesystem::path root() const;
  // The memory the tool's folder gives: capacity, and the resource files'
  // size as the area base and used end.
  void takeToolRoom(const ZEF_AitToolRoom& room) override;

  ZEF_Progress* const progress;

 private:
  std::atomic<int> connectedState{0};
  const ZEF_AitMachineDeps deps_;
  ZEF_AitVendorTool tool_;
  mutable std::mutex lock_;  // the window thread reads what the job's thread sets
  std::filesystem::path root_;
  ZEF_DeviceInfo info_;
};

// The drive root as the machine keeps it: ending with one separator.
std::filesystem::path ZEF_MachineAit_rootWithSeparator(const std::filesystem::path& root);

// Writes the plan's display, voice and gps data (descrambled where the plan
// keeps it scrambled) into the prepared tool's resource files and has the
// tool build its image in the drive's root. A ZEF_AitWriteResult; *failure (when
// given) says that nothing reached the dashcam, and names the image when the
// tool did not write it.
[[nodiscard]] int ZEF_Ait_write(ZEF_MachineAit* machine, const ZEF_UpdatePlan& plan,
                                ZEF_WriteFailure* failure = nullptr);
// One resource file: the bytes (a descrambled copy when scrambled) in
// pieces of 512, each advancing the sink. False when it cannot be made or
// written whole.
[[nodiscard]] bool ZEF_Ait_writeResource(const std::filesystem::path& file,
                                         std::span<const std::uint8_t> data, bool scrambled,
                                         ZEF_Progress* progress);

// Registers the dashcam kind with the manager: its factory, its layout and
// the package check's tool-window test. The tool itself is the process's
// (ZEF_Ait_configure in ait_tool.h).
void ZEF_MachineAit_register(ZEF_MachineManager& manager, ZEF_AitMachineDeps deps = {});
