// The one interface through which the application code (the main window's
// controller, the version query, the tasks' ends) acts on the main window:
// control texts and enable states by control id, the progress view
// (progress_view.h: the bar, its caption, the one-second download timer),
// message boxes, the three dialogs, the status refresh and the main
// window's two private messages. Calls may come
// from any thread; a backend carries them to its window thread and blocks
// where the caller needs an answer (a text, a pressed button, a dialog
// result). The desktop program, tarnlo-cli's console and the tests each
// supply one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress_view.h"
#include "package/region_estimate.h"  // ZEF_GpsChoiceSizes
#include "package/update_plan.h"      // kZEF_RegionCount

// Controls of the main window.
enum ZEF_ControlId : int {
  ZEF_ID_ONLINE_VERSION = 100,  // read-only text: the online version
  ZEF_ID_PACKAGE_PATH = 101,    // read-only text: the chosen package file
  ZEF_ID_PROGRESS_TEXT = 102,   // the "Progress" group frame; its caption is the progress text
  ZEF_ID_PROGRESS_BAR = 103,
  ZEF_ID_OPEN = 104,
  ZEF_ID_SETTING = 105,
  ZEF_ID_UPDATE = 106,
  ZEF_ID_NOTE = 107,
  ZEF_ID_ONLY_GPS = 108,  // check box "Only gps data"
};

// The commands: off while a job runs, on again while a machine is there.
inline constexpr int kZEF_CommandControls[] = {ZEF_ID_OPEN, ZEF_ID_SETTING, ZEF_ID_ONLY_GPS,
                                               ZEF_ID_UPDATE};

// The main window's private messages.
enum ZEF_WindowMessage : int {
  ZEF_MSG_REFRESH = 2024,  // run the status refresh
  ZEF_MSG_RECHECK = 2025,  // does the machine still answer? If not, mark it disconnected
};

// Message box kinds (the icon shown) and the buttons a box gives back.
enum ZEF_MessageBoxKind : int {
  ZEF_MB_PLAIN = 0,
  ZEF_MB_ERROR = 16,
  ZEF_MB_INFORMATION = 64,
};
// The buttons, in a kind's low four bits: "OK" alone by default, or "Yes" and "No".
inline constexpr int kZEF_MB_YesNo = 4;
enum ZEF_MessageBoxButton : int {
  ZEF_BUTTON_OK = 1,
  ZEF_BUTTON_CANCEL = 2,
  ZEF_BUTTON_YES = 6,
  ZEF_BUTTON_NO = 7,
};
// A box owned by the main window, or one without owner.
enum class ZEF_BoxOwner { mainWindow, none };

// Dialog results.
inline constexpr int kZEF_DialogConfirmed = 1;
inline constexpr int kZEF_DialogClosed = 0;
inline constexpr int kZEF_DialogNoWindow = -1;

class ZEF_ProvinceMap;

// The Province dialog: which of the 34 regions to write.
struct ZEF_ProvinceChoice {
  std::array<std::uint32_t, kZEF_RegionCount> sizes{};  // in: bytes of each region's data
  std::uint32_t limit = 0;                              // in: room the device has
  std::array<std::int32_t, kZEF_RegionCount> states{};  // in: 1 = ticked at open; out: 1 = chosen
  // in: the regions' points as the gps data is written; with its 34
  // entries the ticked total is what the choice writes (headers and index
  // included), else the plain sum of the sizes.
  ZEF_GpsChoiceSizes written;
  // in: the map drawn under the boxes (the program's one, which outlives the
  // dialog); null, or a map not there yet: a plain background.
  const ZEF_ProvinceMap* map = nullptr;
};

// The data and sound dialog: any number of countries, exactly one sound.
struct ZEF_DataChoice {
  std::vector<std::string> countries;  // in: display names (UTF-8), package order; empty: none
  std::vector<std::string> sounds;     // in: sound display names (UTF-8); empty: none
  std::uint32_t limit = 0;             // in: room the device has for the country data
  // in: one per country, as the Province dialog's sizes and written; no
  // sizes: the dialog shows none and takes any number of countries.
  std::vector<std::uint32_t> countrySizes;
  ZEF_GpsChoiceSizes written;
  std::vector<std::string> chosenCountries;  // out: ticked countries, in list order
  std::string chosenSound;                   // out: the ticked sound; empty when none
};

// The Settings dialog edits copies of the device's settings block and APN record.
struct ZEF_SettingsChoice {
  std::array<std::uint8_t, 256> block{};  // in/out
  int version = 0;                        // in
  std::string modelText;                  // in: four-character model code
  std::uint32_t bootNumber = 0;           // in: firmware version of a HID machine, else 0
  std::array<std::uint8_t, 218> apn{};    // in/out
};

// The restore dialog: which of the device's kept backups to put back.
struct ZEF_RestoreChoice {
  std::vector<std::u16string> rows;  // in: one per backup, the newest first
  std::u16string note;               // in: what a restore does and how long it takes
  int chosen = 0;                    // in: the row selected at open; out: the one chosen
};

class ZEF_WindowLayer : public ZEF_ProgressView {
 public:
  // The main window's title, which shows the status line.
  virtual void setTitle(std::u16string_view text) = 0;
  virtual void setText(int id, std::u16string_view text) = 0;
  virtual std::u16string text(int id) = 0;
  virtual void setEnabled(int id, bool enabled) = 0;
  [[nodiscard]] virtual bool isEnabled(int id) = 0;
  virtual void setChecked(int id, bool checked) = 0;
  [[nodiscard]] virtual bool isChecked(int id) = 0;

  // Shows a box whose buttons read "OK", "Cancel", "Yes" and "No"; returns the pressed one.
  [[nodiscard]] virtual int messageBox(ZEF_BoxOwner owner, std::u16string_view text,
                                       std::u16string_view caption, int kind) = 0;

  // Each runs its dialog to its end and gives a dialog result.
  [[nodiscard]] virtual int runProvinceDialog(ZEF_ProvinceChoice& choice) = 0;
  [[nodiscard]] virtual int runDataDialog(ZEF_DataChoice& choice) = 0;
  [[nodiscard]] virtual int runSettingsDialog(ZEF_SettingsChoice& choice) = 0;
  // A layer without the restore dialog gives kZEF_DialogNoWindow.
  [[nodiscard]] virtual int runRestoreDialog(ZEF_RestoreChoice& /*choice*/) {
    return kZEF_DialogNoWindow;
  }

  // Runs the main window's status refresh.
  virtual void refreshStatus() = 0;
  // ZEF_MSG_REFRESH: the status refresh runs on the window thread later;
  // returns at once.
  virtual void postRefresh() = 0;
  // ZEF_MSG_RECHECK: returns once the window thread has handled it.
  virtual void sendRecheck() = 0;
  // Runs steps on the window thread and returns once they ran, so that no
  // device event is handled between them (a check and the writes it allows).
  // A layer without a window thread of its own runs them at once.
  virtual void runOnWindowThread(const std::function<void()>& steps) { steps(); }

  // The caption of the "Progress" frame.
  void setProgressText(std::u16string_view text) final { setText(ZEF_ID_PROGRESS_TEXT, text); }
};
