/*
 * Turns a device text into a spec and a spec into an open connection. Parsing settles the kind and
 * rejects malformed text without touching hardware. Connecting then builds the backend for that
 * kind, creates the machine manager, installs a HID factory on it and opens a machine through it.
 * Both functions explain a failure through an optional error string.
 */
#include "cli/device_spec.h"

#include "machine/hid/hid_machine.h"
#include "machine/hid/hid_match.h"
#include "machine/machine_manager.h"
#include "platform/hid/hidapi_backend.h"
#include "platform/sim/hid_sim_backend.h"
#include "platform/sim/hid_sim_options.h"

namespace {

constexpr std::string_view kHid = "hid";
constexpr std::string_view kHidPathPrefix = "hid:";

}  // namespace

std::optional<ZEF_DeviceSpec> ZEF_DeviceSpec_parse(std::string_view text, std::string* error) {
  ZEF_DeviceSpec spec;
  spec.text = std::string(text);
  if (text == kHid) {
    spec.kind = ZEF_DeviceSpecKind::hidFirst;
    return spec;
  }
  if (text.starts_with(kHidPathPrefix)) {
    spec.kind = ZEF_DeviceSpecKind::hidPath;
    spec.path = std::string(text.substr(kHidPathPrefix.size()));
    if (spec.path.empty()) {
      if (error) *error = "hid: needs an interface path (hid:/dev/hidraw0)";
      return std::nullopt;
    }
    return spec;
  }
  // The options are parsed here just to reject bad ones early; the result is dropped, and
  // connecting hands the whole text to the simulator again.
  if (ZEF_SimHid_isSpec(text)) {
    std::string why;
    if (!ZEF_SimHid_parseOptions(text, &why)) {
      if (error) *error = why;
      return std::nullopt;
    }
    spec.kind = ZEF_DeviceSpecKind::simHid;
    return spec;
  }
  if (error) *error = "unknown device '" + std::string(text) + "' (hid, hid:PATH or sim-hid:IMAGE)";
  return std::nullopt;
}

ZEF_DeviceConnection ZEF_DeviceSpec_connect(const ZEF_DeviceSpec& spec,
                                            ZEF_ProgressCallback onProgress, std::string* error) {
  ZEF_DeviceConnection connection;
  std::string why;
  std::string path = spec.path;
  switch (spec.kind) {
    case ZEF_DeviceSpecKind::hidFirst:
    case ZEF_DeviceSpecKind::hidPath:
      connection.hidBackend = ZEF_HidBackend_createHidapi();
      if (!connection.hidBackend) why = "the HID library cannot be initialised";
      break;
    case ZEF_DeviceSpecKind::simHid: {
      std::unique_ptr<ZEF_SimHidBackend> sim = ZEF_Sim_openHid(spec.text, &why);
      if (sim) {
        path = sim->firstPath();
        connection.hidBackend = std::move(sim);
      }
      break;
    }
  }
  // Both backend branches report failure by leaving the backend null, with the reason in why.
  if (!connection.hidBackend) {
    if (error) *error = why;
    return connection;
  }

  ZEF_MachineManager* manager = ZEF_MachineManager_create(std::move(onProgress));
  if (manager == nullptr) {
    if (error) *error = "out of memory";
    return connection;
  }
  ZEF_HidMachineDeps deps;
  deps.backend = connection.hidBackend;
  // The factory has to be in place before the opens below, which pass a kind and a path but no
  // backend.
  manager->factories.hid = ZEF_MachineHid_factory(deps);

  int accepted = 0;
  if (spec.kind == ZEF_DeviceSpecKind::hidFirst) {
    const int matched =
        ZEF_Hid_scan(connection.hidBackend.get(), [&accepted](const std::string& p) {
          // The result goes back to the scan and also into accepted, which thus keeps the outcome
          // of the last open tried.
          accepted = ZEF_Machine_open(ZEF_MACHINE_HID, p, {}, 0);
          return accepted;
        });
    if (matched == 0) {
      if (error) *error = "no HID device of this program is connected";
      return connection;
    }
  } else {
    accepted = ZEF_Machine_open(ZEF_MACHINE_HID, path, {}, 0);
  }
  connection.found = ZEF_Machine_isConnected() != 0;
  connection.accepted = connection.found && accepted != 0;
  // A device that was found but not accepted leaves error untouched, so callers must look at
  // accepted as well.
  if (!connection.found && error) *error = "cannot open the device " + spec.text;
  return connection;
}
