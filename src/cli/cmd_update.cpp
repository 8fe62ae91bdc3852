// tarnlo-cli update: the Update job of the window, run on the console. The
// device is opened as it would be when plugged in, the package is a file or
// the newest one of the update index, and the choices on the command line
// answer the Province and the data and sound dialogs when the job opens
// them. Without a choice, a terminal is asked; otherwise the dialog counts
// as closed. The output ends with the message box's text; the exit code is
// 0 success, 1 failure, 3 a dialog was closed, 2 unusable arguments or no
// device.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/brand.h"
#include "app/device_text.h"
#include "app/online_state.h"
#include "app/progress_display.h"
#include "app/status_line.h"
#include "app/update_job.h"
#include "app/version_query.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/update_choices.h"
#include "machine/machine_manager.h"
#include "zef_common/str.h"

namespace {

constexpr std::string_view kUsage =
    "update --device DEV (--package P | --online [--index-url URL]) [--only-gps] "
    "[--regions 0,5,27] [--countries \"A,B\"] [--sound NAME]";
constexpr char16_t kTitlePrefix[] = u"tarnlo-cli(V2.0.15)";

[[nodiscard]] int usageError(const std::string& text) {
  std::fprintf(stderr, "tarnlo-cli update: %s\n", text.c_str());
  return zef::cli::kExitUsage;
}

using zef::cli::parseRegions;
using zef::cli::splitList;

void markRegions(ZEF_ProvinceChoice& choice, const std::vector<int>& regions) {
  choice.states.fill(0);
  for (int r : regions) choice.states[static_cast<std::size_t>(r)] = 1;
}

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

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
    std::fprintf(stderr, "  %2zu %10u bytes%s\n", i, choice.sizes[i],
                 choice.states[i] ? "  (preselected)" : "");
  }
  for (;;) {
    const std::string line = askLine("Regions to write (e.g. 0,5,27; empty to cancel): ");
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

int runUpdate(const zef::cli::Args& args) {
  static const std::vector<std::string_view> valued = {"--device",  "--package",   "--index-url",
                                                       "--regions", "--countries", "--sound"};
  const std::string fault = zef::cli::optionFault(args, valued, {"--online", "--only-gps"});
  if (!fault.empty()) return usageError(fault);
  const std::string* deviceText = zef::cli::optionValue(args, "--device");
  const std::string* packagePath = zef::cli::optionValue(args, "--package");
  const bool online = zef::cli::hasFlag(args, "--online");
  const std::string* indexUrl = zef::cli::optionValue(args, "--index-url");
  if (deviceText == nullptr || (packagePath != nullptr) == online ||
      (indexUrl != nullptr && !online) || !zef::cli::positionals(args, valued).empty()) {
    return usageError("usage: " + std::string(kUsage));
  }
  std::optional<std::vector<int>> regions;
  if (const std::string* text = zef::cli::optionValue(args, "--regions")) {
    auto parsed = parseRegions(*text);
    if (!parsed) return usageError("--regions takes region numbers 0..33: " + *text);
    regions = std::move(*parsed);
  }
  const std::string* countries = zef::cli::optionValue(args, "--countries");
  const std::string* sound = zef::cli::optionValue(args, "--sound");

  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return usageError(device.error());

  ZEF_ConsoleWindow window(stdout, ZEF_ConsoleWindow::stdoutIsTerminal());
  ZEF_ProgressDisplay display;
  display.window = &window;
  const ZEF_DeviceConnection connection =
      ZEF_DeviceSpec_connect(*device, ZEF_UpdateJob_writeProgress(&display));
  if (!connection.found) {
    std::fprintf(stderr, "tarnlo-cli update: %s\n", connection.error.c_str());
    ZEF_MachineManager_discard();
    return zef::cli::kExitUsage;
  }
  if (!connection.accepted) {
    // The window would still offer Update; a script should not write into
    // another brand's device unasked.
    std::fprintf(stderr,
                 "tarnlo-cli update: the device check refused the device (its client area "
                 "names another brand, or the device has none to check)\n");
    ZEF_MachineManager_discard();
    return zef::cli::kExitFailure;
  }

  ZEF_OnlineState onlineState;
  if (online) {
    if (indexUrl != nullptr) ZEF_Brand_setIndexUrlOverride(*indexUrl);
    ZEF_VersionQuery_run(&window, &onlineState);
  } else {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(*packagePath, ec);
    window.setText(ZEF_ID_PACKAGE_PATH, ZEF_Str_toWide(ec ? *packagePath : absolute.string()));
  }
  window.setChecked(ZEF_ID_ONLY_GPS, zef::cli::hasFlag(args, "--only-gps"));

  const bool ask = stdinIsTerminal();
  window.onProvince = [&](ZEF_ProvinceChoice& choice) {
    if (regions) {
      markRegions(choice, *regions);
      return kZEF_DialogConfirmed;
    }
    return ask ? askRegions(choice) : kZEF_DialogClosed;
  };
  window.onData = [&](ZEF_DataChoice& choice) {
    if (countries != nullptr || sound != nullptr) {
      if (countries != nullptr) choice.chosenCountries = splitList(*countries);
      if (sound != nullptr) choice.chosenSound = *sound;
      return kZEF_DialogConfirmed;
    }
    return ask ? askData(choice) : kZEF_DialogClosed;
  };
  // The title is the status line; it is not printed, so that the output ends
  // with the message box.
  window.onRefresh = [&window] {
    const std::u16string date = ZEF_Str_toWide(ZEF_Machine_dateText());
    window.setTitle(ZEF_Machine_isConnected() != 0 ? ZEF_StatusLine_connected(kTitlePrefix, date)
                                                   : ZEF_StatusLine_noMachine(kTitlePrefix));
  };

  std::atomic<int> updating{0};
  ZEF_UpdateJobContext context;
  context.window = &window;
  context.display = &display;
  context.online = &onlineState;
  context.updating = &updating;
  context.titlePrefix = kTitlePrefix;
  const ZEF_UpdateReport report = ZEF_UpdateJob_execute(context);
  window.finishProgress();
  ZEF_MachineManager_discard();
  switch (report.outcome) {
    case ZEF_UpdateOutcome::succeeded:
      return zef::cli::kExitOk;
    case ZEF_UpdateOutcome::dialogClosed:
      std::fprintf(stderr, "tarnlo-cli update: a selection dialog was closed\n");
      return zef::cli::kExitDialogClosed;
    case ZEF_UpdateOutcome::failed:
      break;
  }
  return zef::cli::kExitFailure;
}

const zef::cli::Registration reg{{"update", kUsage, &runUpdate}};

}  // namespace
