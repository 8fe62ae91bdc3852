/*
 * Sets up and winds down the process-wide dashcam tool configuration; installing and closing
 * leftovers both go through installBackend(), so either may come first.
 */
#include "hosts/dashcam.h"

#include <memory>

#include "hosts/system_backends.h"
#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"

namespace {

void installBackend() {
  if (ZEF_Ait_config().windows) return;
  ZEF_AitToolConfig config;
  config.windows = ZEF_Host_toolWindows();
  ZEF_Ait_configure(std::move(config));
}

}  // namespace

void ZEF_Dashcam_install(ZEF_MachineManager& manager) {
  installBackend();
  ZEF_MachineAit_register(manager);
}

void ZEF_Dashcam_closeTools() {
  // The desktop program closes leftovers before its machine kinds are installed.
  installBackend();
  (void)ZEF_Ait_closeLeftoverTool();
}

// The windows are closed before the folder is deleted, because the tool runs from it.
void ZEF_Dashcam_shutdown() {
  (void)ZEF_Ait_closeTool();
  (void)ZEF_Ait_deleteToolFolder();
}
