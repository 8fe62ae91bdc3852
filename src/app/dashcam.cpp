/*
 * Registers the dashcam machine kind over a Wine window backend, which is configured only when
 * none is set yet, and winds the tool down.
 */
#include "app/dashcam.h"

#include <memory>

#include "machine/ait/ait_machine.h"
#include "machine/ait/ait_tool.h"
#include "machine/machine_manager.h"
#include "platform/toolwindow/wine_tool_windows.h"

void ZEF_Dashcam_install(ZEF_MachineManager& manager) {
  if (!ZEF_Ait_config().windows) {
    ZEF_AitToolConfig config;
    config.windows = std::make_shared<ZEF_WineToolWindows>();
    ZEF_Ait_configure(std::move(config));
  }
  ZEF_MachineAit_register(manager);
}

void ZEF_Dashcam_closeTools() { (void)ZEF_Ait_closeTool(); }

// Closes the tool before deleting its folder; neither result is reported.
void ZEF_Dashcam_shutdown() {
  (void)ZEF_Ait_closeTool();
  (void)ZEF_Ait_deleteToolFolder();
}
