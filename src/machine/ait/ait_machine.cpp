#include "machine/ait/ait_machine.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "machine/ait/ait_bundle.h"
#include "machine/ait/ait_info.h"
#include "machine/ait/ait_layout.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "package/roll.h"
#include "zef_common/clock.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/log.h"
#include "zef_common/nolink_file.h"
#include "zef_common/stream.h"

namespace {

std::uint64_t lengthIf(bool flag, const ZEF_PlanData& data) { return flag ? data.size() : 0; }

}  // namespace

ZEF_MachineAit::ZEF_MachineAit(ZEF_Progress* progressSink, ZEF_AitMachineDeps deps)
    : progress(progressSink), deps_(deps) {}

// Returns a copy made under the lock, so the caller can read it at leisure while another thread
// opens a drive.
ZEF_DeviceInfo ZEF_MachineAit::info() const {
  std::lock_guard<std::mutex> guard(lock_);
  return info_;
}

std::filesystem::path ZEF_MachineAit::root() const {
  std::lock_guard<std::mutex> guard(lock_);
  return root_;
}

void ZEF_MachineAit::takeToolRoom(const ZEF_AitToolRoom& room) {
  std::lock_guard<std::mutex> guard(lock_);
  info_.setWord(ZEF_DeviceInfo::kCapacityAt, room.capacity);
  info_.setWord(ZEF_DeviceInfo::kAreaBaseAt, room.resources);
  info_.setWord(ZEF_DeviceInfo::kUsedEndAt, room.resources);
}

std::vector<ZEF_MachineFact> ZEF_MachineAit::ownFacts() const {
  const ZEF_DeviceInfo record = info();
  ZEF_MachineFact::Fields fields;
  for (const ZEF_AitInfoField& field : kZEF_AitInfoFields) {
    if (field.infoAt == ZEF_DeviceInfo::kModelCodeAt) continue;  // shown as the model
    fields.emplace_back(std::string(field.name), record.word(field.infoAt));
  }
  return {{"root", root().string()}, {"infoBin", std::move(fields)}};
}

std::filesystem::path ZEF_AitVendorTool::installed() const { return ZEF_Ait_installedBundle(); }

ZEF_Result<void> ZEF_AitVendorTool::copyInstalled(const std::filesystem::path& installed,
                                                  const std::filesystem::path& work) {
  return ZEF_Ait_copyBundle(installed, work);
}

ZEF_Result<void> ZEF_AitVendorTool::unpack(const std::filesystem::path& archive,
                                           const std::filesystem::path& work) {
  // The bundle's program runs only when its digest is the build's.
  return ZEF_Ait_unpackBundle(archive, work);
}

bool ZEF_AitVendorTool::needsFirstStart() const { return ZEF_Ait_toolNeedsFirstStart(); }

int ZEF_MachineAit::writePackage(const ZEF_UpdatePlan& plan, const Package& /*package*/,
                                 const ZEF_WriteOptions& options) {
  return ZEF_Ait_write(this, plan, options.failure);
}

bool ZEF_MachineAit::recheck(const ZEF_ExchangeHold& /*hold*/) { return stillPresent(); }

bool ZEF_MachineAit::stillPresent() {
  if (deps_.recheckDelayMs > 0) {
    ZEF_Clock_sleep(deps_.clock != nullptr ? *deps_.clock : ZEF_Clock_steady(),
                    static_cast<std::uint64_t>(deps_.recheckDelayMs));
  }
  // A FIFO put in its place must not hold up the re-check.
  return ZEF_NoLink_isFile(root() / kZEF_AitInfoFile) == 1;
}

ZEF_ToolPreparation ZEF_MachineAit::prepareTool(const std::filesystem::path& folder,
                                                ZEF_ToolFailure* failure) {
  return ZEF_Ait_prepareTool(folder, this, failure) == 1 ? ZEF_ToolPreparation::prepared
                                                         : ZEF_ToolPreparation::failed;
}

std::filesystem::path ZEF_MachineAit_rootWithSeparator(const std::filesystem::path& root) {
  // The drive root ends with a separator: one that has one ("/", or on
  // Windows "\" or "/") is kept as it is; else the one the text is written
  // with is added ("E:/cam" gives "E:/cam/", not "E:/cam\"), the system's own
  // ("E:" gives the drive's root "E:\", "/media/cam" "/media/cam/").
  using Path = std::filesystem::path;
  const Path::string_type& text = root.native();
  if (text.empty()) return root;
  const auto isSeparator = [](Path::value_type c) {
    return c == Path::value_type('/') || c == Path::preferred_separator;
  };
  if (isSeparator(text.back())) return root;
  const bool slashes = text.find(Path::value_type('/')) != Path::string_type::npos &&
                       text.find(Path::preferred_separator) == Path::string_type::npos;
  Path kept = root;
  kept += slashes ? Path::value_type('/') : Path::preferred_separator;
  return kept;
}

bool ZEF_MachineAit::open(const std::filesystem::path& root) {
  const std::filesystem::path kept = ZEF_MachineAit_rootWithSeparator(root);
  ZEF_DeviceInfo info;
  const bool read = ZEF_Ait_readInfoFile(kept / kZEF_AitInfoFile, info);
  // A tool prepared earlier in the run stays open for every dashcam after
  // it, and the package check then runs without preparing it again: the
  // dashcam gets that tool's room, or it would never fit anything.
  if (const std::optional<ZEF_AitToolRoom> room = ZEF_Ait_toolRoom()) {
    info.setWord(ZEF_DeviceInfo::kCapacityAt, room->capacity);
    info.setWord(ZEF_DeviceInfo::kAreaBaseAt, room->resources);
    info.setWord(ZEF_DeviceInfo::kUsedEndAt, room->resources);
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    root_ = kept;
    info_ = info;
  }
  setConnected(1);
  return read;
}

bool ZEF_Ait_writeResource(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                           bool scrambled, ZEF_Progress* progress) {
  // Declared outside the branch because the span is pointed at this copy and the loop below still
  // reads from it.
  std::optional<std::vector<std::uint8_t>> plain;
  if (scrambled) {
    plain = ZEF_Roll_descrambledCopy(data);
    if (!plain) return false;
    data = *plain;
  }
  ZEF_Dir_createPath(file);
  ZEF_StreamPtr stream(ZEF_Stream_openFile(file, ZEF_STREAM_WRITE));
  if (!stream || !stream->handle) return false;
  // 1300 bytes go out as pieces of 512, 512 and 276, and the sink advances only after a piece was
  // written whole.
  for (std::size_t offset = 0; offset < data.size(); offset += kZEF_AitFilePiece) {
    const std::size_t n = std::min(kZEF_AitFilePiece, data.size() - offset);
    // A full disk must not pass for a written resource.
    if (ZEF_Stream_write(stream.get(), data.data() + offset, static_cast<std::int32_t>(n)) !=
        static_cast<std::int32_t>(n)) {
      return false;
    }
    ZEF_Progress_advance(progress, static_cast<std::uint32_t>(n));
  }
  // Closed by hand rather than by the smart pointer so that a failing close is reported; release()
  // keeps it from being closed twice.
  return ZEF_Stream_close(stream.release());
}

int ZEF_Ait_write(ZEF_MachineAit* machine, const ZEF_UpdatePlan& plan, ZEF_WriteFailure* failure) {
  // Until the tool's image is whole on the drive, the dashcam has nothing of it.
  if (failure != nullptr) {
    *failure = ZEF_WriteFailure{};
    failure->nothingWritten = true;
  }
  if (machine == nullptr) return ZEF_AIT_WRITE_NO_OUTPUT;
  ZEF_Progress* progress = machine->progress;

  // Counted, though the tool writes only display, voice and gps data.
  std::uint64_t total =
      lengthIf(plan.writeBoot, plan.boot) + lengthIf(plan.writeProgram, plan.program) +
      lengthIf(plan.writeTarnloCopy, plan.tarnloCopy) + lengthIf(plan.writeDisplay, plan.display) +
      lengthIf(plan.writeVoice, plan.voice) + lengthIf(plan.writeRadarMute, plan.radarMute) +
      lengthIf(plan.writeGps, plan.gps) + plan.deviceInfo.word(ZEF_DeviceInfo::kServerSizeAt);
  if (progress != nullptr) {
    progress->mode = ZEF_PROGRESS_PER_PACKAGE;
    ZEF_Progress_setStepText(progress, u"");
  }
  ZEF_Progress_start(progress,
                     total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total));

  // Without a prepared tool there is no folder to write into (and none
  // would build the image): never the current folder.
  const std::filesystem::path folder = ZEF_Ait_toolFolder();
  if (folder.empty()) {
    ZEF_LOG("no dashcam tool is prepared");
    return ZEF_AIT_WRITE_NO_OUTPUT;
  }
  const std::filesystem::path resources = ZEF_Ait_entry(folder, kZEF_AitResourceFolder);
  auto resource = [&](bool flag, const ZEF_PlanData& data, std::string_view name) {
    if (!flag || data.empty()) return true;
    const std::filesystem::path file = ZEF_Ait_entry(resources, name);
    if (ZEF_Ait_writeResource(file, data.bytes(), data.scrambled(), progress)) return true;
    ZEF_LOG("%s cannot be written", file.string().c_str());
    return false;
  };
  if (!resource(plan.writeDisplay, plan.display, kZEF_AitDisplayFile)) {
    return ZEF_AIT_WRITE_DISPLAY_FILE;
  }
  if (!resource(plan.writeVoice, plan.voice, kZEF_AitVoiceFile) ||
      !resource(plan.writeGps, plan.gps, kZEF_AitGpsFile)) {
    return ZEF_AIT_WRITE_VOICE_OR_GPS_FILE;
  }
  if (!ZEF_Ait_runTool(machine->root() / kZEF_AitOutputFile, failure)) {
    ZEF_LOG("the dashcam tool did not write %s", std::string(kZEF_AitOutputFile).c_str());
    return ZEF_AIT_WRITE_NO_OUTPUT;
  }
  ZEF_Progress_finish(progress);
  return ZEF_AIT_WRITE_OK;
}

void ZEF_MachineAit_register(ZEF_MachineManager& manager, ZEF_AitMachineDeps deps) {
  manager.factories[ZEF_MACHINE_AIT] =
      [deps](ZEF_Progress* progress) -> std::shared_ptr<zef::machine::Machine> {
    return std::make_shared<ZEF_MachineAit>(progress, deps);
  };
  ZEF_Ait_addLayout(manager.checkOps);
  manager.checkOps.toolWindowOpen = [] { return ZEF_Ait_toolWindowOpen(); };
}
