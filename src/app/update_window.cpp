#include "app/update_window.h"

#include <filesystem>

#include "app/failure_text.h"
#include "machine/machine_manager.h"
#include "zef_common/str.h"

namespace {

constexpr char16_t kSuccessCaption[] = u"Tarnlo";

}  // namespace

ZEF_UpdateRequest ZEF_UpdateWindow_request(ZEF_WindowLayer& window, const ZEF_ProvinceMap* map) {
  ZEF_UpdateRequest request;
  // From UTF-16 as it is on every system (a narrow text would go through
  // Windows' ANSI code page there and lose a Chinese name).
  request.packagePath = std::filesystem::path(window.text(ZEF_ID_PACKAGE_PATH));
  request.onlyGps = window.isChecked(ZEF_ID_ONLY_GPS);
  request.chooseRegions = [&window, map](ZEF_ProvinceChoice& choice) {
    choice.map = map;
    return window.runProvinceDialog(choice);
  };
  request.chooseData = [&window](ZEF_DataChoice& choice) { return window.runDataDialog(choice); };
  return request;
}

void ZEF_UpdateWindow_finish(ZEF_WindowLayer& window, const ZEF_UpdateReport& report,
                             std::u16string_view titlePrefix, const ZEF_MachineManager* manager,
                             ZEF_BoxReason reason) {
  // A closing program's window is gone or going: nothing more goes to it.
  if (report.stop == ZEF_UpdateStop::closing) return;
  // Both boxes have only OK.
  switch (report.outcome()) {
    case ZEF_UpdateOutcome::failed:
      (void)window.messageBox(ZEF_BoxOwner::mainWindow,
                              reason == ZEF_BoxReason::below
                                  ? ZEF_FailureBox_text(ZEF_UpdateReport_windowText(report),
                                                        ZEF_UpdateReport_boxReason(report))
                                  : ZEF_UpdateReport_windowText(report),
                              titlePrefix, ZEF_MB_ERROR);
      window.setProgressText(kZEF_UpdateFailed);
      break;
    case ZEF_UpdateOutcome::succeeded:
      (void)window.messageBox(ZEF_BoxOwner::mainWindow, ZEF_UpdateReport_windowText(report),
                              kSuccessCaption, ZEF_MB_INFORMATION);
      window.setProgressText(kZEF_UpdateSucceeded);
      break;
    case ZEF_UpdateOutcome::dialogClosed:
      break;
  }
  // The commands again while a machine is there, then the status line.
  if (ZEF_Machine_isConnected(manager) != 0) {
    for (int id : kZEF_CommandControls) window.setEnabled(id, true);
  }
  window.refreshStatus();
}
