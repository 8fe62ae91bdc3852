#include "app/update_job.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "app/download.h"
#include "app/package_store.h"
#include "app/write_failure.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "package/package_check.h"
#include "package/program_entry.h"
#include "package/region_sizes.h"
#include "package/region_table.h"
#include "tarnlo_settings.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"
#include "zef_common/stream.h"
#include "zef_common/zip.h"

namespace {

constexpr char16_t kNoFile[] = u"Can not Find Update File!";
constexpr char16_t kChooseFile[] = u"Please choose the file to update!";
constexpr char16_t kError[] = u"Error";
constexpr char16_t kUpdating[] = u"updating";

constexpr char kToolArchive[] = "Sevrin.zip";
constexpr char kToolSubfolder[] = "Sevrin";
// A tool bundle larger than this is refused while it downloads, so a server
// cannot fill the disk.
constexpr std::uint32_t kToolBundleLimit = 256u * 1024 * 1024;
constexpr char16_t kToolFirstStart[] =
    u"Starting the dashcam tool for the first time: this takes some seconds";
// The plan keeps a 100-byte zero-terminated sound name.
constexpr std::size_t kSoundNameCapacity = 99;

constexpr char kLostWhileRead[] =
    "the device stopped answering while its information was read (unplugged or stalled); "
    "nothing was written";
constexpr char kNotConnected[] = "the device is not connected; nothing was written";

bool brandIsBlank() {
  const std::string_view brand = zef_settings::kBrandCode;
  return std::all_of(brand.begin(), brand.end(), [](char c) { return c == ' '; });
}

bool carriesBrand(const Package& package) {
  const std::string_view brand = zef_settings::kBrandCode;
  if (brand.size() < 4) return false;
  return std::equal(brand.begin(), brand.begin() + 4, package.clientBlock.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

const CountryGps* countryListOf(const Package& package, const ZEF_UpdatePlan& plan) {
  if (plan.profile == nullptr) return nullptr;
  const CountryGps& list = plan.profile->gpsFormat2() ? package.countryGps2 : package.countryGps;
  return list.entries.empty() ? nullptr : &list;
}

// The room for country data: what the layout leaves for gps data with the
// voice data in place. The voice data depends on the sound still to be
// chosen, so it is the least room over the sounds offered; a sound the
// check refuses for anything but the missing gps data offers none.
std::uint32_t countryRoom(const ZEF_MachineManager* manager, const Package& package,
                          const ZEF_UpdatePlan& plan, const std::vector<std::string>& sounds) {
  const std::vector<std::string> voices = sounds.empty() ? std::vector{plan.soundName} : sounds;
  std::optional<std::uint32_t> least;
  for (const std::string& sound : voices) {
    ZEF_UpdatePlan probe;
    probe.writeBoot = plan.writeBoot;
    probe.writeProgram = plan.writeProgram;
    probe.writeVoice = plan.writeVoice;
    probe.writeRadarMute = plan.writeRadarMute;
    probe.writeGps = plan.writeGps;
    probe.writeTarnloCopy = plan.writeTarnloCopy;
    probe.writeDisplay = plan.writeDisplay;
    probe.resetSettings = plan.resetSettings;
    probe.writeClientBlock = plan.writeClientBlock;
    probe.soundName = ZEF_UpdateJob_soundName(sound);
    probe.countries = std::vector<std::string>{};
    const int check = ZEF_Machine_checkPackage(manager, &package, &probe);
    ZEF_UpdatePlan_release(&probe);
    if (check != kZEF_CheckNoGps) continue;
    least = std::min(least.value_or(probe.gpsRoom), probe.gpsRoom);
  }
  return ZEF_Gps_usableRoom(least.value_or(0));
}

void setUpdating(const ZEF_UpdateRequest& request, int value) {
  if (request.updating) request.updating->store(value);
}

// The write's start; false when the program began to close first.
bool beginWrite(const ZEF_UpdateRequest& request) {
  if (request.closing == nullptr || request.updating == nullptr) {
    setUpdating(request, 1);
    return true;
  }
  return request.closing->beginWrite(*request.updating);
}

bool closingBegan(const ZEF_UpdateRequest& request) {
  return request.closing != nullptr && request.closing->began();
}

ZEF_ProgressView* progressView(const ZEF_UpdateRequest& request) {
  return request.progress != nullptr ? request.progress->window : nullptr;
}

// The profile names a bundle to download, or the machine's tool is installed.
bool toolBundleAvailable(const ZEF_MachineManager* manager, const ZEF_UpdatePlan& plan) {
  if (plan.profile == nullptr) return false;
  if (!plan.profile->toolBundleUrl().empty()) return true;
  const std::shared_ptr<zef::machine::Machine> machine = ZEF_MachineManager_current(manager);
  zef::machine::VendorTool* tool = machine ? machine->vendorTool() : nullptr;
  return tool != nullptr && !tool->installed().empty();
}

// Where the write stopped, in plain words.
std::string failureReason(const ZEF_WriteFailure& f) {
  const std::string text = ZEF_WriteFailure_text(f);
  return f.verify && !text.empty() ? "verify: " + text : text;
}

}  // namespace

bool ZEF_UpdateJob_brandAccepts(const Package& package) {
  return brandIsBlank() || carriesBrand(package);
}

bool ZEF_UpdateJob_verifyWanted() {
  const char* value = std::getenv(kZEF_VerifyVariable);
  if (value == nullptr) return false;
  const std::string text = value;
  return text == "1" || text == "yes" || text == "on" || text == "true";
}

void ZEF_UpdateJob_setSectionFlags(ZEF_UpdatePlan& plan, bool onlyGps) {
  plan.writeBoot = !onlyGps;
  plan.writeProgram = true;
  plan.writeVoice = !onlyGps;
  plan.writeRadarMute = !onlyGps;
  plan.writeGps = true;
  plan.writeTarnloCopy = !onlyGps;
  plan.writeDisplay = !onlyGps;
  plan.resetSettings = true;
}

std::string ZEF_UpdateJob_soundName(const std::string& chosen) {
  std::size_t cut = std::min(chosen.size(), kSoundNameCapacity);
  while (cut > 0 && cut < chosen.size() &&
         (static_cast<unsigned char>(chosen[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return chosen.substr(0, cut);
}

ZEF_ProgressCallback ZEF_UpdateJob_writeProgress(ZEF_ProgressDisplay* display) {
  return [display](std::uintptr_t, ZEF_Progress& sink, int event, std::uint32_t value,
                   std::uint32_t startTick) {
    ZEF_Progress_onWrite(display, sink.stepText, event, value, startTick);
  };
}

int ZEF_UpdateJob_chooseRegions(const ZEF_UpdateRequest& request, ZEF_MachineManager* manager,
                                ZEF_UpdatePlan* plan, const Package* package, int* result) {
  if (plan == nullptr || package == nullptr || !request.chooseRegions) return 0;
  ZEF_UpdatePlan_release(plan);
  ZEF_ProvinceChoice choice;
  // Sizes and room as the choice will be written and laid out, so that a
  // choice the dialog takes fits.
  choice.limit = ZEF_Gps_usableRoom(plan->gpsRoom);
  choice.written = ZEF_Region_choiceSizes(package, *plan);
  const std::vector<std::uint32_t> shares = ZEF_GpsChoice_shares(choice.written);
  std::copy_n(shares.begin(), std::min(shares.size(), choice.sizes.size()), choice.sizes.begin());

  // The profile's preselection, unless it marks every region or does not
  // fit; the preselection adds up the sizes, the data it writes must fit too.
  choice.states = ZEF_Region_preselect(plan->profile, choice.sizes, choice.limit);
  if (ZEF_GpsChoice_bytes(choice.written, choice.states) > choice.limit) choice.states = {};

  // The host runs the dialog to its end; the job waits for it.
  const int confirmed = request.chooseRegions(choice);
  if (confirmed == kZEF_DialogClosed) return 0;
  plan->regionsChosen = true;
  for (std::size_t i = 0; i < kZEF_RegionCount; ++i) {
    plan->regionMarks[i] = choice.states[i] != 0 ? 1 : 0;
  }
  const int check = ZEF_Machine_checkPackage(manager, package, plan);
  if (result) *result = check;
  return 1;
}

int ZEF_UpdateJob_chooseData(const ZEF_UpdateRequest& request, ZEF_MachineManager* manager,
                             const Package* package, ZEF_UpdatePlan* plan, int* result) {
  if (plan == nullptr || package == nullptr || !request.chooseData) return 0;
  ZEF_UpdatePlan_release(plan);
  ZEF_DataChoice choice;
  const CountryGps* countries = countryListOf(*package, *plan);
  const bool offerSounds =
      plan->profile != nullptr && !plan->profile->noVoice() && package->soundList.items.size() > 1;
  if (offerSounds) {
    for (const SoundItem& item : package->soundList.items) {
      choice.sounds.emplace_back(item.displayNameText());
    }
  }
  if (countries != nullptr) {
    for (const CountryEntry& e : countries->entries) {
      choice.countries.emplace_back(e.displayNameText());
    }
    // The room and each country's size, so that the dialog takes only
    // countries that fit.
    choice.written = ZEF_Country_choiceSizes(package, *plan);
    choice.countrySizes = ZEF_GpsChoice_shares(choice.written);
    choice.limit = countryRoom(manager, *package, *plan, choice.sounds);
  }

  const int confirmed = request.chooseData(choice);
  if (confirmed == kZEF_DialogClosed) return 0;
  if (confirmed == kZEF_DialogNoWindow) choice.chosenCountries.clear();
  if (countries != nullptr) plan->countries = choice.chosenCountries;
  if (offerSounds) plan->soundName = ZEF_UpdateJob_soundName(choice.chosenSound);
  const int check = ZEF_Machine_checkPackage(manager, package, plan);
  if (result) *result = check;
  return 1;
}

int ZEF_UpdateJob_fetchToolBundle(const ZEF_UpdateRequest& request, ZEF_MachineManager* manager,
                                  ZEF_UpdatePlan* plan, const Package* package,
                                  std::filesystem::path* unpacked, ZEF_ToolFailure* failure) {
  const auto fail = [failure](ZEF_ToolFault fault, std::string detail) {
    if (failure != nullptr) *failure = ZEF_ToolFailure{fault, std::move(detail)};
    return kZEF_CheckNeedsTool;
  };
  if (plan == nullptr || package == nullptr || plan->profile == nullptr) return kZEF_CheckNeedsTool;
  const std::shared_ptr<zef::machine::Machine> machine = ZEF_MachineManager_current(manager);
  // A kind written through its vendor's tool unpacks the bundle its own way.
  zef::machine::VendorTool* tool = machine ? machine->vendorTool() : nullptr;
  const std::filesystem::path folder =
      request.toolFolder.empty() ? ZEF_Path_run() : request.toolFolder;
  // Without a run folder the tool would land in (and be deleted from) the
  // current folder.
  if (folder.empty()) return fail(ZEF_ToolFault::noFolder, ZEF_Path_tempProblem());
  // The program's own folder for the tool, never among other temporary files.
  const std::filesystem::path work = folder / kToolSubfolder;

  // A tool the user installed takes the place of the download.
  const std::filesystem::path installed = tool ? tool->installed() : std::filesystem::path();
  if (!installed.empty()) {
    if (ZEF_Result<void> copied = tool->copyInstalled(installed, work); !copied) {
      ZEF_LOG("the installed dashcam tool cannot be used: %s", copied.error().c_str());
      return fail(ZEF_ToolFault::notUsable, copied.error());
    }
    if (unpacked != nullptr) *unpacked = work;  // the copy, never the user's own folder
  } else {
    const std::string url(plan->profile->toolBundleUrl());
    if (url.empty()) return kZEF_CheckNeedsTool;
    const std::filesystem::path archive = folder / kToolArchive;
    {
      ZEF_StreamPtr file(ZEF_Stream_openFile(archive, ZEF_STREAM_WRITE));
      if (!file) return fail(ZEF_ToolFault::noFolder, "cannot write " + ZEF_Path_toUtf8(archive));
      const bool downloaded =
          ZEF_Download_toStream(request.progress, url, file.get(), kToolBundleLimit);
      // A full disk may only show when the last buffered bytes go out; and the file is closed
      // before a failure removes it (Windows removes no open file).
      const bool closed = ZEF_Stream_close(file.release());
      if (!downloaded || !closed) {
        std::error_code ec;
        std::filesystem::remove(archive, ec);
        return fail(ZEF_ToolFault::notDownloaded, url);
      }
    }
    std::string unpackError;
    if (tool != nullptr) {
      ZEF_Result<void> taken = tool->unpack(archive, work);
      if (!taken) {
        ZEF_LOG("tool bundle from %s: %s", url.c_str(), taken.error().c_str());
        unpackError = taken.error();
      }
    } else if (!ZEF_Zip_extractAll(archive, work)) {
      unpackError = "the bundle from " + url + " does not unpack";
    }
    std::error_code ec;
    std::filesystem::remove(archive, ec);
    // Whatever the extraction left there is the program's to delete.
    if (std::filesystem::is_directory(work, ec) && unpacked != nullptr) *unpacked = work;
    if (!unpackError.empty()) return fail(ZEF_ToolFault::notUsable, unpackError);
  }

  if (!machine) return kZEF_CheckNeedsTool;
  if (tool != nullptr && tool->needsFirstStart()) {
    if (ZEF_ProgressView* view = progressView(request)) view->setProgressText(kToolFirstStart);
  }
  if (machine->prepareTool(work, failure) == ZEF_ToolPreparation::failed) {
    return kZEF_CheckNeedsTool;
  }
  return ZEF_Machine_checkPackage(manager, package, plan);
}

std::string ZEF_ToolFailure_text(const ZEF_ToolFailure& f) {
  const std::string tool = "the dashcam's vendor tool";
  const std::string detail = f.detail.empty() ? std::string() : ": " + f.detail;
  switch (f.fault) {
    case ZEF_ToolFault::none:
      break;
    case ZEF_ToolFault::noFolder:
      return tool + " has no folder to run from" + detail;
    case ZEF_ToolFault::notUsable:
      return tool + " cannot be used" + detail;
    case ZEF_ToolFault::notDownloaded:
      return tool + " could not be downloaded" + (f.detail.empty() ? "" : " from " + f.detail);
    case ZEF_ToolFault::description:
      return tool + " does not say the card's size" + detail;
    case ZEF_ToolFault::notStarted:
      return tool + " did not start" + (f.detail.empty() ? "" : " (" + f.detail + ")");
    case ZEF_ToolFault::noDisplay:
      return tool + " started, but its window cannot show" + detail;
    case ZEF_ToolFault::noWindow:
      return tool + " started, but its window did not show up within 10 seconds";
  }
  return tool + " is not there";
}

ZEF_UpdateOutcome ZEF_UpdateReport::outcome() const {
  switch (stop) {
    case ZEF_UpdateStop::success:
      return ZEF_UpdateOutcome::succeeded;
    case ZEF_UpdateStop::cancelled:
    case ZEF_UpdateStop::declined:
    case ZEF_UpdateStop::closing:
      return ZEF_UpdateOutcome::dialogClosed;
    default:
      return ZEF_UpdateOutcome::failed;
  }
}

std::u16string ZEF_UpdateReport::message() const { return ZEF_UpdateReport_windowText(*this); }

std::u16string ZEF_UpdateReport_windowText(const ZEF_UpdateReport& report) {
  std::u16string text;
  switch (report.stop) {
    case ZEF_UpdateStop::success:
      return kZEF_UpdateSucceeded;
    case ZEF_UpdateStop::cancelled:
    case ZEF_UpdateStop::declined:
    case ZEF_UpdateStop::closing:
      return {};
    case ZEF_UpdateStop::noFile:
      text = kNoFile;
      break;
    case ZEF_UpdateStop::downloadFailed:
      text = ZEF_Download_failureText(ZEF_DOWNLOAD_HTTP_FAILED);
      break;
    case ZEF_UpdateStop::checksumMismatch:
      text = ZEF_Download_failureText(ZEF_DOWNLOAD_DIGEST_MISMATCH);
      break;
    case ZEF_UpdateStop::notAPackage:
    case ZEF_UpdateStop::wrongBrand:
    case ZEF_UpdateStop::refused:
      text = kChooseFile;
      break;
    case ZEF_UpdateStop::inUse:
      // The refusal names the process that holds the device.
      text = ZEF_Str_toWide(report.reason);
      break;
    case ZEF_UpdateStop::doesNotFit:
      text = kError;
      break;
    case ZEF_UpdateStop::deviceLost:
    case ZEF_UpdateStop::notConnected:
    case ZEF_UpdateStop::lockFailed:
    case ZEF_UpdateStop::writeFailed:
    case ZEF_UpdateStop::verifyFailed:
      text = kZEF_UpdateFailed;
      break;
  }
  if (report.resultCode != 0) text += ZEF_Str_toWide("  " + std::to_string(report.resultCode));
  return text;
}

ZEF_UpdateReport ZEF_UpdateJob_execute(const ZEF_UpdateRequest& request,
                                       ZEF_MachineManager* manager) {
  ZEF_UpdateReport report;
  ZEF_UpdateStop stop = ZEF_UpdateStop::success;
  int result = 0;
  PackagePtr package;
  ZEF_UpdatePlan plan;
  // The device, this job's alone from the check to the end of the write.
  std::optional<ZEF_MachineHold> hold;

  // One pass through the steps; a failure sets the stop and leaves.
  [&] {
    // A device that stopped answering while it was read, or that is gone:
    // what the machine knows of it is not the device's, so nothing is
    // planned from it and no dialog asks about it.
    const bool present = ZEF_MachineManager_current(manager) != nullptr;
    if (ZEF_Machine_lostWhileRead(manager) != 0) {
      stop = ZEF_UpdateStop::deviceLost;
      report.reason = kLostWhileRead;
      return;
    }
    if (present && ZEF_Machine_isConnected(manager) == 0) {
      stop = ZEF_UpdateStop::notConnected;
      report.reason = kNotConnected;
      return;
    }

    // The section flags from the "Only gps data" choice, and the chosen file.
    ZEF_UpdateJob_setSectionFlags(plan, request.onlyGps);
    std::filesystem::path path = request.packagePath;

    // No file chosen: the newest package from the index.
    if (path.empty()) {
      if (request.online.url.empty()) {
        stop = ZEF_UpdateStop::noFile;
        return;
      }
      ZEF_HttpFailure failure;
      const int downloaded =
          ZEF_Download_package(request.progress, request.online, &path, &failure);
      if (downloaded != ZEF_DOWNLOAD_OK) {
        stop = downloaded == ZEF_DOWNLOAD_DIGEST_MISMATCH ? ZEF_UpdateStop::checksumMismatch
                                                          : ZEF_UpdateStop::downloadFailed;
        if (downloaded == ZEF_DOWNLOAD_HTTP_FAILED) report.reason = ZEF_HttpFailure_reason(failure);
        return;
      }
      if (!request.packageStore.empty()) {
        // A package that cannot be kept is still written.
        auto kept = ZEF_PackageStore_keep(request.packageStore, request.onlineVersion, path,
                                          ZEF_PackageStore_limits());
        if (!kept) ZEF_LOG("the downloaded package is not kept: %s", kept.error().c_str());
      }
    }

    // A window closed meanwhile took the program with it: nothing is written.
    if (!beginWrite(request)) {
      stop = ZEF_UpdateStop::closing;
      return;
    }
    // Only a package of this build's brand, unless the build has none.
    package = ZEF_Package_load(path);
    if (!package) {
      stop = ZEF_UpdateStop::notAPackage;
      return;
    }
    if (!ZEF_UpdateJob_brandAccepts(*package)) {
      stop = ZEF_UpdateStop::wrongBrand;
      return;
    }

    // Another Tarnlo writing the device refuses this job before it sends anything.
    bool busy = false;
    ZEF_Result<ZEF_MachineHold> held = ZEF_Machine_holdToWrite(manager, &busy);
    if (!held) {
      // A device that cannot be locked at all (its drive is gone), or that
      // stopped answering when it was read again under the lock, fails as a
      // write would.
      const bool lost = ZEF_Machine_lostWhileRead(manager) != 0;
      stop = busy   ? ZEF_UpdateStop::inUse
             : lost ? ZEF_UpdateStop::deviceLost
                    : ZEF_UpdateStop::lockFailed;
      report.reason = lost ? kLostWhileRead : held.error();
      return;
    }
    hold = std::move(*held);

    // The check; where it asks for it, the tool bundle, or the user narrows
    // the regions or picks countries and a sound, and the check runs again.
    result = ZEF_Machine_checkPackage(manager, package.get(), &plan);
    if (result == kZEF_CheckNeedsTool && toolBundleAvailable(manager, plan)) {
      result = ZEF_UpdateJob_fetchToolBundle(request, manager, &plan, package.get(),
                                             &report.unpackedToolFolder, &report.tool);
    }
    bool closed = false;
    if (result == kZEF_CheckDoesNotFit && ZEF_Region_packageHasData(package.get(), plan)) {
      closed = ZEF_UpdateJob_chooseRegions(request, manager, &plan, package.get(), &result) == 0;
    } else if ((result & (kZEF_CheckNoVoice | kZEF_CheckNoGps)) != 0 &&
               countryListOf(*package, plan) != nullptr) {
      closed = ZEF_UpdateJob_chooseData(request, manager, package.get(), &plan, &result) == 0;
    }

    // A closed dialog ends the job without a word; what the check still
    // refuses ends it with the check's code.
    if (closed) {
      stop = ZEF_UpdateStop::cancelled;
      return;
    }
    if ((result & (kZEF_CheckNoVoice | kZEF_CheckDoesNotFit)) != 0) {
      stop = ZEF_UpdateStop::doesNotFit;
      return;
    }
    if (result != 0) {
      stop = ZEF_UpdateStop::refused;
      return;
    }

    if (request.beforeWrite && !request.beforeWrite(plan, *package, path)) {
      stop = ZEF_UpdateStop::declined;
      return;
    }
    if (ZEF_ProgressView* view = progressView(request)) {
      view->setProgressPosition(0);
      view->setProgressText(kUpdating);
    }
    ZEF_WriteFailure failure;
    ZEF_WriteOptions options;
    options.verify = request.verify;
    options.failure = &failure;
    result = ZEF_Machine_writePackage(manager, &plan, package.get(), options);
    if (result == kZEF_MachineInUse) {
      stop = ZEF_UpdateStop::inUse;
      report.reason = failure.step;
      result = 0;
    } else if (result != 0) {
      // A read-back that differs (or failed) is no unanswered transfer.
      stop = failure.verify && !failure.step.empty() ? ZEF_UpdateStop::verifyFailed
                                                     : ZEF_UpdateStop::writeFailed;
      report.reason = failureReason(failure);
      report.write = failure;
    }
  }();

  // Everything is released before the report, the device too.
  ZEF_UpdatePlan_release(&plan);
  setUpdating(request, 0);
  package.reset();
  hold.reset();

  // A closed program shows nothing over a window that has gone.
  report.stop = closingBegan(request) ? ZEF_UpdateStop::closing : stop;
  report.resultCode = result;
  return report;
}
