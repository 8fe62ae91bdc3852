// tarnlo-cli update: the Update job of the window, run on the console. The
// device is opened as it would be when plugged in, the package is a file or
// the newest one of the update index, and the choices on the command line
// answer the Province and the data and sound dialogs when the job opens
// them. Without a choice, a terminal is asked; otherwise the dialog counts
// as closed. The output ends with the message box's text; the exit code is
// 0 success, 1 failure, 3 a dialog was closed, 2 unusable arguments or no
// device.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_task.h"
#include "app/brand.h"
#include "app/online_state.h"
#include "app/package_store.h"
#include "app/progress_display.h"
#include "app/status_line.h"
#include "app/update_job.h"
#include "app/update_window.h"
#include "app/version_query.h"
#include "cli/backup_text.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/device_progress.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/update_choices.h"
#include "cli/update_reasons.h"
#include "cli/url_argument.h"
#include "cli/write_guard.h"
#include "hosts/dashcam.h"
#include "hosts/device_text.h"
#include "machine/machine_manager.h"
#include "package/package.h"
#include "package/region_table.h"
#include "tarnlo_settings.h"
#include "zef_common/console.h"
#include "zef_common/input_file.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"

namespace {

using namespace zef::cli;

// What the status line starts with: the program and its release number.
std::u16string titlePrefix() {
  return u"tarnlo-cli(V" + ZEF_Str_toWide(std::string(zef_settings::kVersion)) + u")";
}

void markRegions(ZEF_ProvinceChoice& choice, const std::vector<int>& regions) {
  choice.states.fill(0);
  for (int r : regions) choice.states[static_cast<std::size_t>(r)] = 1;
}

// A version number above 0, all digits.
std::optional<std::int32_t> parseVersion(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v > 0 ? std::optional(v) : std::nullopt;
}

bool stdinIsTerminal() { return ZEF_Console_isTerminal(ZEF_StandardStream::input); }

std::string askLine(const std::string& prompt) {
  std::fprintf(stderr, "%s", prompt.c_str());
  std::fflush(stderr);
  std::string line;
  if (!std::getline(std::cin, line)) return {};
  return line;
}

// The Province dialog on a terminal: the sizes and the room, then a list of
// region numbers; an empty answer closes it.
[[nodiscard]] int askRegions(ZEF_ProvinceChoice& choice) {
  std::fprintf(stderr, "The gps data does not fit the device (room %u bytes). Regions:\n",
               choice.limit);
  for (std::size_t i = 0; i < kZEF_RegionCount; ++i) {
    if (choice.sizes[i] == 0) continue;
    std::fprintf(stderr, "  %2zu %-14s %-12s %10u bytes%s\n", i,
                 std::string(ZEF_Region_pinyin(i)).c_str(), ZEF_Region_utf8Name(i).c_str(),
                 choice.sizes[i], choice.states[i] ? "  (preselected)" : "");
  }
  for (;;) {
    const std::string line =
        askLine("Regions to write (numbers or names, e.g. 0,5,beijing; empty to cancel): ");
    if (line.empty()) return kZEF_DialogClosed;
    if (const auto regions = parseRegions(line)) {
      markRegions(choice, *regions);
      return kZEF_DialogConfirmed;
    }
  }
}

[[nodiscard]] int askData(ZEF_DataChoice& choice) {
  if (!choice.countries.empty()) {
    std::fprintf(stderr, "Countries (room %u bytes):\n", choice.limit);
    for (const std::string& c : choice.countries) std::fprintf(stderr, "  %s\n", c.c_str());
    const std::string line = askLine("Countries to write (A,B; empty to cancel): ");
    if (line.empty()) return kZEF_DialogClosed;
    choice.chosenCountries = splitList(line);
  }
  if (!choice.sounds.empty()) {
    std::fprintf(stderr, "Sounds:\n");
    for (const std::string& s : choice.sounds) std::fprintf(stderr, "  %s\n", s.c_str());
    const std::string line = askLine("Sound (empty to cancel): ");
    if (line.empty()) return kZEF_DialogClosed;
    choice.chosenSound = line;
  }
  return kZEF_DialogConfirmed;
}

int runUpdate(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  const std::string* packagePath = in.value("package");
  const bool onlineAsked = in.has("online");
  const std::string* indexUrl = in.value("index-url");
  const std::string* packageVersion = in.value("package-version");
  const std::string* backupFile = in.value("backup");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  if ((packagePath != nullptr) == onlineAsked) {
    return in.usageError("give one of --package FILE and --online");
  }
  if (indexUrl != nullptr && !onlineAsked) return in.usageError("--index-url goes with --online");
  if (indexUrl != nullptr) {
    if (const std::string why = unusableUrl(*indexUrl); !why.empty()) return in.usageError(why);
  }
  if (packageVersion != nullptr && (!onlineAsked || indexUrl != nullptr))
    return in.usageError("--package-version goes with --online and reads no index");
  std::optional<ZEF_KeptPackage> kept;
  std::string keptPath;
  if (packageVersion != nullptr) {
    const auto version = parseVersion(*packageVersion);
    if (!version) return in.usageError("--package-version takes a version number above 0");
    auto found = ZEF_PackageStore_find(ZEF_PackageStore_root(), *version);
    if (!found)
      return in.fail(kExitUsage, found.error() + " (`tarnlo-cli packages` lists the kept ones)");
    kept = *found;
    // Written as a chosen file would be.
    keptPath = ZEF_Path_toUtf8(kept->file);
    packagePath = &keptPath;
  }
  const bool online = onlineAsked && kept == std::nullopt;
  if (backupFile != nullptr) {
    if (const std::string problem = backupTargetProblem(ZEF_Path_fromUtf8(*backupFile));
        !problem.empty())
      return in.fail(kExitUsage, *backupFile + ": " + problem);
  }
  std::optional<std::vector<int>> regions;
  if (const std::string* text = in.value("regions")) {
    auto parsed = parseRegions(*text);
    if (!parsed) {
      return in.usageError("--regions takes region numbers 0..33 or names; '" + parsed.error() +
                           "' is neither (regions: " + regionNames() + ")");
    }
    regions = std::move(*parsed);
  }
  const std::string* countries = in.value("countries");
  const std::string* sound = in.value("sound");

  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());
  if (packagePath != nullptr) {
    std::string detail;
    if (const auto problem = ZEF_Input_problem(ZEF_Path_fromUtf8(*packagePath), &detail);
        problem != ZEF_InputProblem::none) {
      return in.fail(kExitUsage, *packagePath + ": " + ZEF_Input_describe(problem, detail));
    }
    // Choices the package cannot answer are an error before the device is
    // touched (the job says what is wrong with the package itself).
    if (countries != nullptr || sound != nullptr) {
      if (PackagePtr package = ZEF_Package_load(ZEF_Path_fromUtf8(*packagePath))) {
        const std::vector<std::string> chosen =
            countries != nullptr ? splitList(*countries) : std::vector<std::string>{};
        std::vector<std::string> unknown;
        const std::string fault =
            choiceFault(*package, countries != nullptr ? &chosen : nullptr, sound, &unknown);
        if (!fault.empty()) return in.fail(kExitUsage, fault);
        for (const std::string& c : unknown)
          printNote("the package has no country %s\n", c.c_str());
      }
    }
  }

  // The write counts bytes into the same counters a download does, so its
  // bar shows a speed beside the percent and the time left.
  DeviceProgress progress;
  ZEF_ConsoleWindow& window = progress.window();
  ZEF_ProgressDisplay& display = progress.display();
  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create(progress.callback());
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, manager.get());
  if (connection.inUse) {
    // Nothing was sent to the device: another Tarnlo is writing it. The
    // console ends as the window would, with the refusal in its box.
    ZEF_UpdateReport refused;
    refused.stop = ZEF_UpdateStop::inUse;
    refused.reason = connection.error;
    ZEF_UpdateWindow_finish(window, refused, titlePrefix(), manager.get(), ZEF_BoxReason::none);
    manager.reset();
    return in.fail(kExitFailure, connection.error);
  }
  // A device that stopped answering while it was read goes on to the job,
  // which fails with its message before it plans or writes anything.
  if (!connection.found && !connection.lostWhileRead) {
    manager.reset();
    return in.fail(kExitUsage, connection.error);
  }
  // A dashcam is written through its vendor's tool: one a run before left
  // open would be found in place of the one this run starts.
  const bool dashcam = device->kind == ZEF_DeviceSpecKind::ait;
  if (dashcam) ZEF_Dashcam_closeTools();
  if (connection.found && !connection.accepted) {
    // The window would still offer Update; a script should not write into
    // another brand's device unasked.
    manager.reset();
    return in.fail(kExitFailure,
                   "the device check refused the device (its client area names another brand, "
                   "or the device has none to check)");
  }

  if (backupFile != nullptr) {
    if (const std::string refusal = ZEF_BackupTask_refusal(manager.get()); !refusal.empty())
      return in.fail(kExitFailure, "--backup: " + refusal + "; nothing was written");
  }

  ZEF_OnlineState onlineState;
  if (online) {
    // No index is asked for a device that is gone.
    if (indexUrl != nullptr) ZEF_Brand_setIndexUrlOverride(*indexUrl);
    if (!connection.lostWhileRead) ZEF_VersionQuery_run(&window, &onlineState);
  }

  // What the job is asked: the file (absolute, as the window shows it) or the
  // index's package, the choices from the options or a terminal.
  ZEF_UpdateRequest request;
  if (!online) {
    std::error_code ec;
    const std::filesystem::path given = ZEF_Path_fromUtf8(*packagePath);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    request.packagePath = ec ? given : absolute;
  }
  request.online = onlineState.package();
  request.onlyGps = in.has("only-gps");
  request.verify = in.has("verify");
  request.progress = &display;

  const bool ask = stdinIsTerminal();
  bool provinceAsked = false;
  bool dataAsked = false;
  request.chooseRegions = [&](ZEF_ProvinceChoice& choice) {
    if (regions) {
      markRegions(choice, *regions);
      return kZEF_DialogConfirmed;
    }
    provinceAsked = true;
    return ask ? askRegions(choice) : kZEF_DialogClosed;
  };
  request.chooseData = [&](ZEF_DataChoice& choice) {
    if (countries != nullptr || sound != nullptr) {
      if (countries != nullptr) choice.chosenCountries = splitList(*countries);
      if (sound != nullptr) choice.chosenSound = *sound;
      return kZEF_DialogConfirmed;
    }
    dataAsked = true;
    return ask ? askData(choice) : kZEF_DialogClosed;
  };
  // The title is the status line; it is not printed, so that the output ends
  // with the message box.
  const std::u16string prefix = titlePrefix();
  window.onRefresh = [&window, &prefix, devices = manager.get()] {
    const std::u16string date = ZEF_Str_toWide(ZEF_Machine_dateText(devices));
    window.setTitle(ZEF_Machine_isConnected(devices) != 0 ? ZEF_StatusLine_connected(prefix, date)
                                                          : ZEF_StatusLine_noMachine(prefix));
  };

  // Between the check and the write: what has no place, a device already up
  // to date, the question on a terminal, then the interrupt that waits.
  enum class Stop { none, unplaced, upToDate, declined, backupFailed };
  Stop stop = Stop::none;
  std::string backupFailure;
  const bool confirm = ask && !in.has("yes") && zef::cli::progressIsTerminal();
  std::optional<WriteInterrupt> interrupt;
  ZEF_MachineKind deviceKind = ZEF_MACHINE_DISK;
  if (manager) {
    const std::shared_ptr<zef::machine::Machine> current =
        ZEF_MachineManager_current(manager.get());
    if (current) deviceKind = current->kind();
    manager->progress.stopRequested = [] { return WriteInterrupt::requested(); };
  }

  std::atomic<int> updating{0};
  request.updating = &updating;
  ZEF_DeviceInfo writtenLayout;
  const std::string model = ZEF_Machine_modelText(manager.get());
  request.beforeWrite = [&](const ZEF_UpdatePlan& plan, const Package&,
                            const std::filesystem::path& file) {
    if (const auto unplaced = unplacedData(plan); !unplaced.empty()) {
      stop = Stop::unplaced;
      return false;
    }
    // What the device holds now: the job read it again under the hold it
    // writes with, so another Tarnlo's write since the open counts.
    const std::shared_ptr<zef::machine::Machine> current =
        ZEF_MachineManager_current(manager.get());
    const std::uint32_t deviceStamp = current ? current->info().gpsStamp() : 0;
    const bool deviceBlank = current == nullptr || current->noStoredInfo();
    const std::uint32_t packageStamp = plannedGpsStamp(plan);
    const std::string date = isoDate(packageStamp);
    if (!deviceBlank && !date.empty() && packageStamp == deviceStamp) {
      if (in.has("skip-same")) {
        stop = Stop::upToDate;
        return false;
      }
      printNote(
          "the device's data date %s already equals the package's (--skip-same leaves "
          "such a device alone)\n",
          date.c_str());
    }
    if (confirm) {
      const std::string model = ZEF_Machine_modelText(manager.get());
      std::string text =
          "About to write into " + *deviceText + " (" +
          (deviceBlank || model.empty() ? std::string("a blank device") : "model " + model) +
          "):\n";
      for (const std::string& line : writeSummary(plan)) text += "  " + line + "\n";
      if (backupFile != nullptr)
        text += "First a backup of what it overwrites goes to " + *backupFile +
                " (reading takes about as long as writing).\n";
      text += "Interrupting the write leaves the device half written.\n";
      printNote("%s", text.c_str());
      const std::string answer = askLine("Write it? [y/N] ");
      if (answer != "y" && answer != "Y" && answer != "yes") {
        stop = Stop::declined;
        return false;
      }
    }
    if (backupFile != nullptr) {
      ZEF_BackupRequest backup;
      backup.file = ZEF_Path_fromUtf8(*backupFile);
      backup.planned = &plan.deviceInfo;
      backup.package = ZEF_BackupTask_packageOf(file, kept ? kept->version : onlineState.version(),
                                                online ? onlineState.packageUrl() : std::string());
      printNote(
          "backing up what the update overwrites into %s (reading takes about as long as "
          "writing)\n",
          backupFile->c_str());
      auto taken = ZEF_BackupTask_run(manager.get(), backup);
      window.finishProgress();
      if (!taken) {
        backupFailure = taken.error();
        stop = Stop::backupFailed;
        return false;
      }
      printNote("backup written to %s: %zu regions, %s\n", backupFile->c_str(), taken->parts.size(),
                sizeText(taken->bytes).c_str());
    }
    writtenLayout = plan.deviceInfo;
    interrupt.emplace();
    interrupt->writing();
    return true;
  };
  if (online) {
    request.packageStore = ZEF_PackageStore_root();
    request.onlineVersion = onlineState.version();
  }
  const ZEF_UpdateReport report = ZEF_UpdateJob_execute(request, manager.get());
  // The console shows the end as the window would: the message box's line.
  ZEF_UpdateWindow_finish(window, report, prefix, manager.get(), ZEF_BoxReason::none);
  window.finishProgress();
  const bool interrupted = WriteInterrupt::requested();
  interrupt.reset();
  if (dashcam) ZEF_Dashcam_shutdown();
  manager.reset();

  // The exit code and the reasons, by where the job stopped.
  if (!report.reason.empty() && report.outcome() == ZEF_UpdateOutcome::failed) {
    printReason("update", report.reason);
  }
  switch (report.stop) {
    case ZEF_UpdateStop::success:
      return kExitOk;
    case ZEF_UpdateStop::declined:
    case ZEF_UpdateStop::cancelled:
      switch (stop) {
        case Stop::unplaced:
          printReason("update",
                      "the device has no layout for gps-only data: it holds no stored "
                      "information yet (blank), so nothing was written; update it once without "
                      "--only-gps");
          return kExitFailure;
        case Stop::upToDate:
          printResult("already up to date\n");
          return kExitOk;
        case Stop::declined:
          printReason("update", "not confirmed: nothing was written");
          return kExitDialogClosed;
        case Stop::backupFailed:
          printReason("update", "the backup failed: " + backupFailure + "; nothing was written");
          return kExitFailure;
        case Stop::none:
          break;
      }
      if (provinceAsked) {
        printReason("update",
                    "the gps data does not fit: choose regions with --regions (names listed by "
                    "`check`)");
      } else if (dataAsked) {
        printReason("update",
                    "a choice of countries or sound is needed: give --countries and --sound "
                    "(listed by `check`)");
      } else {
        printReason("update", "a selection dialog was closed");
      }
      return kExitDialogClosed;
    case ZEF_UpdateStop::verifyFailed:
      printReason("update",
                  "the device did not keep what it was sent and holds part of the package; run "
                  "the update again (a device that keeps failing this may be worn)");
      break;
    case ZEF_UpdateStop::writeFailed:
      // After an interrupt the write stopped at its safe point; that is said below.
      if (!interrupted) {
        printReason("update",
                    writeReason(report.resultCode, writtenLayout, deviceKind, report.write));
      }
      break;
    case ZEF_UpdateStop::noFile: {
      const auto url = ZEF_Brand_indexUrl();
      if (!url || url->empty()) {
        printReason("update",
                    "this build's brand has no update index: give --index-url or "
                    "--package");
      } else if (!onlineState.failure().empty()) {
        printReason("update", "the update index " + *url + " " + onlineState.failure());
      } else {
        printReason("update", "the update index " + *url + " named no package (" +
                                  ZEF_Str_toNarrow(window.text(ZEF_ID_ONLINE_VERSION)) + ")");
      }
      break;
    }
    case ZEF_UpdateStop::downloadFailed:
      printReason("update", "the package " + onlineState.packageUrl() + " could not be downloaded" +
                                (report.reason.empty() ? "" : ": " + report.reason));
      break;
    case ZEF_UpdateStop::doesNotFit:
    case ZEF_UpdateStop::refused:
      printReason("update", checkReason(report.resultCode, model, report.tool));
      break;
    case ZEF_UpdateStop::wrongBrand:
    case ZEF_UpdateStop::notAPackage:
      if (packagePath != nullptr) {
        // The job only says it could not take the file; opening it again says why.
        const auto opened = ZEF_Package_open(ZEF_Path_fromUtf8(*packagePath));
        printReason("update", *packagePath + ": " +
                                  (opened ? "a package of another brand than this program's " +
                                                std::string(zef_settings::kBrandCode)
                                          : opened.error()));
        // A file that is no package is an unusable input, as in check and inspect.
        if (report.stop == ZEF_UpdateStop::notAPackage) return kExitUsage;
      }
      break;
    // Their reason, printed above, says it all; the box showed the digest's text.
    // Nothing closes tarnlo-cli's job.
    case ZEF_UpdateStop::closing:
    case ZEF_UpdateStop::checksumMismatch:
    case ZEF_UpdateStop::deviceLost:
    case ZEF_UpdateStop::notConnected:
    case ZEF_UpdateStop::inUse:
    case ZEF_UpdateStop::lockFailed:
      break;
  }
  if (interrupted) {
    printReason("update",
                "stopped at a safe point after the interrupt: the device holds part of the "
                "package; run the update again to finish it");
  }
  return kExitFailure;
}

const Registration reg{{
    .name = "update",
    .summary = "write a package (a file or the newest online one) into a device",
    .usage = "--device DEV (--package FILE | --online [--index-url URL | --package-version N])\n"
             "       [OPTION]...",
    .description = "Runs the window's Update job on the console: the package is checked against\n"
                   "the device, the choices below answer the region, country and sound questions\n"
                   "(a terminal is asked when they are not given), and the device is written.\n"
                   "The last line on stdout is the message the window shows (\"Update\n"
                   "Successfully!\", \"Update Failed!  -7\", ...); the reasons go to stderr.\n"
                   "A package an online update downloads stays in the cache by its version\n"
                   "(`packages` lists them).",
    .options = {{"device", 'd', "DEV", "the device to write (see the device texts below)"},
                {"package", 'p', "FILE", "the package file to write"},
                {"online", 0, "", "download and write the newest package of the update index"},
                {"index-url", 0, "URL", "with --online: the index to read instead of the brand's"},
                {"package-version", 0, "N",
                 "with --online: the package of version N kept from an earlier online\n"
                 "update (`packages` lists them), written without a download"},
                {"backup", 0, "FILE",
                 "first read what the update overwrites into a backup file (`restore`\n"
                 "puts it back; reading takes about as long as writing); nothing is\n"
                 "written when the backup fails"},
                {"only-gps", 0, "", "write only the gps data, as the \"Only gps data\" box"},
                {"regions", 0, "LIST",
                 "the gps regions to write when the data does not fit\n"
                 "(numbers or names: 0,5,beijing; `check` lists them)"},
                {"countries", 0, "LIST", "the countries to write (\"NameA,NameB\")"},
                {"sound", 0, "NAME", "the sound to write"},
                {"yes", 'y', "", "write without asking (a terminal is asked; a script is not)"},
                {"skip-same", 0, "",
                 "write nothing when the device's data date equals the package's"},
                {"verify", 0, "",
                 "read back every region written and compare it with what the device\n"
                 "should hold (a disk device in file mode: the files written)"}},
    .exitCodes = {{kExitOk, "the device was written, or --skip-same found it up to date"},
                  {kExitFailure,
                   "the update failed or was interrupted (the message names the code), "
                   "another brand's package, the device has no place for the data, or "
                   "another Tarnlo is using the device (the message says so)"},
                  {kExitUsage,
                   "unusable arguments, a missing file, a file that is not a package (or "
                   "one that does not load), or no such device"},
                  {kExitDialogClosed,
                   "a choice was needed and none was given, or the write was\n"
                   "     not confirmed; nothing was written"}},
    .sections = {kDeviceTextsHelp, kIndexHelp},
    .run = &runUpdate,
}};

}  // namespace
