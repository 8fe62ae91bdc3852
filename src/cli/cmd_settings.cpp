// tarnlo-cli settings: what the Settings dialog would show for a device
// (model, boot number, settings version, time zone, every band entry), and
// the Settings task run with the changes the options give as the dialog's
// answer.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_task.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/help.h"
#include "cli/output.h"
#include "dialogs/settings_form.h"
#include "hosts/device_text.h"
#include "machine/machine_manager.h"
#include "zef_common/str.h"

namespace {

using Json = nlohmann::ordered_json;

using namespace zef::cli;

// One --band option after parsing. The entry is used as a position in the form's list of bands,
// counted from 0.
struct BandChange {
  int entry = 0;
  bool on = false;
};

// A whole decimal number, nothing after it.
std::optional<long> number(const std::string& text) {
  // strtol turns an empty string into 0 with nothing left over, so without this test "--time-zone
  // ''" would set zone 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtol clamps a value too large for long to LONG_MAX or LONG_MIN instead of failing. The
  // callers' range checks then reject it. A leading sign or blanks are accepted.
  const long v = std::strtol(text.c_str(), &end, 10);
  // Text without digits leaves end at its start and "12x" leaves it at the x; both are refused.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return v;
}

// The dialog as the device's copies make it, before anything is changed.
struct Shown {
  // The raw values and the form built from them are kept together: printing takes model, boot
  // number and version from the choice, and zone and bands from the form.
  ZEF_SettingsChoice choice;
  ZEF_SettingsForm form;
  bool apnValid = false;
};

std::optional<Shown> readDevice(const ZEF_MachineManager* manager, std::string* why) {
  int version = -1;
  ZEF_ApnRecord apn;
  const std::optional<ZEF_SettingsBlock> block = ZEF_Machine_getInfo(manager, &version, &apn);
  if (!block) {
    *why = "this device keeps no settings block";
    return std::nullopt;
  }
  Shown shown;
  shown.choice.block = block->bytes;
  shown.choice.version = version;
  shown.choice.apn = apn.bytes;
  shown.choice.modelText = ZEF_Machine_modelText(manager).substr(0, 4);
  shown.choice.bootNumber = ZEF_Machine_bootNumber(manager);
  shown.form = ZEF_SettingsDialog_build(shown.choice);
  shown.apnValid = apn.hasMarker();
  return shown;
}

// The keys are the ones the help text of --json lists, printed in the order they are set here.
Json asJson(const Shown& s) {
  Json j;
  j["version"] = s.choice.version;
  j["model"] = s.choice.modelText;
  j["boot"] = s.choice.bootNumber;
  // The form holds the zone as a list position, negative for none. Adding the first zone turns it
  // back into hours: with -12 as the first, position 20 is zone 8.
  if (s.form.zoneItem >= 0) {
    j["timeZone"] = s.form.zoneItem + kZEF_SettingsZoneFirst;
  } else {
    j["timeZone"] = nullptr;
  }
  // Made an array first, so a form without bands gives [] and not null.
  Json bands = Json::array();
  for (const ZEF_BandBox& b : s.form.bands) {
    bands.push_back({{"entry", b.entry}, {"label", b.label}, {"on", b.checked}});
  }
  j["bands"] = bands;
  j["apnValid"] = s.apnValid;
  return j;
}

void printText(const Shown& s) {
  printResult("model            %s\n", s.choice.modelText.c_str());
  printResult("boot             %u\n", s.choice.bootNumber);
  // A device can have a block and still no valid version. It is shown as "none" here, while the
  // JSON carries the negative number itself.
  if (s.choice.version >= 0) {
    printResult("settings version %d\n", s.choice.version);
  } else {
    printResult("settings version none\n");
  }
  if (s.form.zoneItem >= 0) {
    printResult("time zone        %d\n", s.form.zoneItem + kZEF_SettingsZoneFirst);
  } else {
    printResult("time zone        none\n");
  }
  printResult("apn record       %s\n", s.apnValid ? "valid" : "not valid");
  printResult("bands            %zu\n", s.form.bands.size());
  for (const ZEF_BandBox& b : s.form.bands) {
    printResult("  %2d  %-3s  %s\n", b.entry, b.checked ? "on" : "off", b.label.c_str());
  }
}

int runSettings(const Invocation& in) {
  const std::string* deviceText = in.value("device");
  if (deviceText == nullptr) return in.usageError("no device (--device DEV)");
  const auto device = ZEF_DeviceSpec_parse(*deviceText);
  if (!device) return in.usageError(device.error());

  // The changes, checked before the device is opened.
  std::optional<int> zone;
  if (const std::string* text = in.value("time-zone")) {
    const std::optional<long> v = number(*text);
    if (!v || *v < kZEF_SettingsZoneFirst ||
        *v >= kZEF_SettingsZoneFirst + kZEF_SettingsZoneItems) {
      return in.usageError("--time-zone takes a whole number from -12 to 11, not '" + *text + "'");
    }
    zone = static_cast<int>(*v);
  }
  std::vector<BandChange> bands;
  for (const std::string& text : in.values("band")) {
    const std::size_t eq = text.find('=');
    const std::optional<long> entry = number(text.substr(0, eq));
    const std::string state = eq == std::string::npos ? "" : text.substr(eq + 1);
    if (!entry || *entry < 0 || *entry > 1000 || (state != "on" && state != "off")) {
      return in.usageError("--band takes ENTRY=on or ENTRY=off (ENTRY a band entry number), not '" +
                           text + "'");
    }
    bands.push_back({static_cast<int>(*entry), state == "on"});
  }
  const bool change = zone.has_value() || !bands.empty();
  if (change && in.has("json")) {
    return in.usageError("--json shows the settings; it does not go with --time-zone or --band");
  }

  std::unique_ptr<ZEF_MachineManager> manager = ZEF_MachineManager_create();
  const ZEF_DeviceConnection connection = ZEF_DeviceSpec_connect(*device, manager.get());
  // A device that is there but held by another Tarnlo, or that stopped
  // answering while it was read, is a failure; only a device text that names
  // none is the arguments' fault.
  if (!connection.found) {
    manager.reset();
    return in.fail(connection.inUse || connection.lostWhileRead ? kExitFailure : kExitUsage,
                   connection.error);
  }

  std::string why;
  const std::optional<Shown> shown = readDevice(manager.get(), &why);
  if (!change) {
    if (!shown) {
      manager.reset();
      return in.fail(kExitFailure, why);
    }
    if (in.has("json")) {
      printResult("%s\n",
                  asJson(*shown).dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
      printText(*shown);
    }
    manager.reset();
    if (!shown->form.version5) {
      printReason(
          in.command().name,
          shown->choice.version < 0
              ? std::string("the device holds no valid settings block; the Settings dialog needs "
                            "one of version 5")
              : "the settings block is of version " + std::to_string(shown->choice.version) +
                    "; the Settings dialog takes only version 5");
      return kExitFailure;
    }
    return kExitOk;
  }

  // Entries the device does not have are the arguments' fault, found now.
  if (shown && shown->form.version5) {
    for (const BandChange& b : bands) {
      if (static_cast<std::size_t>(b.entry) >= shown->form.bands.size()) {
        manager.reset();
        return in.usageError("the device has no band entry " + std::to_string(b.entry) +
                             " (it has " + std::to_string(shown->form.bands.size()) + ")");
      }
    }
  }

  // The task, the options standing in for the dialog's answer.
  std::unique_ptr<ZEF_ConsoleWindow> window = ZEF_ConsoleWindow::forCommand();
  window->onSettings = [&](ZEF_SettingsChoice& choice) {
    ZEF_SettingsForm form = ZEF_SettingsDialog_build(choice);
    for (const BandChange& b : bands) {
      if (static_cast<std::size_t>(b.entry) < form.bands.size()) {
        form.bands[static_cast<std::size_t>(b.entry)].checked = b.on;
      }
    }
    if (zone) form.zoneItem = ZEF_SettingsDialog_zoneItem(*zone);
    return ZEF_SettingsDialog_collect(form, choice) == 1 ? kZEF_DialogConfirmed : kZEF_DialogClosed;
  };
  const ZEF_SettingsReport report = ZEF_SettingsTask_inWindow(*window, manager.get());
  window.reset();
  manager.reset();
  switch (report.outcome) {
    case ZEF_SettingsOutcome::succeeded:
      return kExitOk;
    case ZEF_SettingsOutcome::refused:
      printReason(in.command().name, "the device has no settings block of version 5 to change");
      return kExitFailure;
    case ZEF_SettingsOutcome::failed:
      // Another Tarnlo holding the device stopped it before any store.
      if (!report.inUse.empty()) {
        printReason(in.command().name, report.inUse + "; nothing was written");
        return kExitFailure;
      }
      printReason(in.command().name, report.failedStep + " failed" +
                                         (report.reason.empty() ? "" : ": " + report.reason) +
                                         "; run `settings` again to see what the device holds");
      return kExitFailure;
    case ZEF_SettingsOutcome::closed:
    case ZEF_SettingsOutcome::gone:
      printReason(in.command().name, "the device went away; nothing was written");
      return kExitFailure;
  }
  return kExitFailure;
}

const Registration reg{{
    .name = "settings",
    .summary = "show or change a device's settings: radar bands and time zone",
    .usage = "--device DEV [--json] | --device DEV [--time-zone N] [--band ENTRY=on|off]...",
    .description =
        "Without changes, shows what the Settings dialog shows: model, boot number, settings\n"
        "version, the time zone (none when outside -12..11) and every band entry with its\n"
        "number, label and state. With --time-zone or --band, runs the Settings task with\n"
        "those changes as the dialog's answer (everything else stays as the device has it)\n"
        "and prints its final message. The stored block is read back from the device; one\n"
        "the device does not hold is \"Configuration failed!\" and is not applied.",
    .options = {{"device", 'd', "DEV", "the device (see the device texts below)"},
                {"json", 0, "",
                 "show the settings as JSON (keys version, model, boot, timeZone,\n"
                 "bands [{entry, label, on}], apnValid)"},
                {"time-zone", 0, "N", "set the time zone, -12 to 11"},
                {"band", 0, "ENTRY=on|off", "turn band entry ENTRY on or off (repeatable)", true}},
    .exitCodes = {{kExitOk, "shown, or \"Configuration success!\""},
                  {kExitFailure,
                   "no block of version 5 or a dashcam, a store failed or did not read back, the\n"
                   "     device left or another Tarnlo holds it"},
                  {kExitUsage, "unusable arguments or no such device"}},
    .sections = {kDeviceTextsHelp},
    .run = &runSettings,
}};

}  // namespace
