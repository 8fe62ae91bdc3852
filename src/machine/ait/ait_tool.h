// The one dashcam download tool of the process. It is started from its
// folder, found by its window title and hidden, and later made to write
// its image by filling its path field and clicking its button from
// outside, all through the ZEF_ToolWindows backend the program configures.
// Its window, once found, is reused by every later update of the run until
// it goes away (a user may close it); the folder it runs from is the
// program's private copy, which is deleted at exit and nothing else is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "machine/ait/tool_window.h"
#include "machine/machine.h"
#include "zef_common/result.h"

class ZEF_Clock;

inline constexpr std::u16string_view kZEF_AitToolTitle = u"AIT DownloadTool  4.2.4.3";
inline constexpr std::string_view kZEF_AitToolProgram = "DownloadTool.exe";
inline constexpr std::string_view kZEF_AitDiskInfoFile = "DiskInfo.ini";
inline constexpr std::string_view kZEF_AitResourceFolder = "CodeRes";
inline constexpr int kZEF_AitPathControl = 1039;
inline constexpr int kZEF_AitWriteButton = 1038;
// The card's area that the image may not use: its first 128 KiB.
inline constexpr std::uint32_t kZEF_AitReservedBytes = 0x20000;
inline constexpr std::uint32_t kZEF_AitSectorSize = 512;
// Looking for the tool's window after its start, and the click rounds.
inline constexpr int kZEF_AitWindowLooks = 20;
inline constexpr int kZEF_AitWindowPollMs = 500;
inline constexpr int kZEF_AitHideDelayMs = 500;
inline constexpr int kZEF_AitClickRounds = 3;
inline constexpr int kZEF_AitClickPauseMs = 2000;

struct ZEF_AitToolConfig {
  // The tool-window backend; null: no tool can be started or found.
  std::shared_ptr<ZEF_ToolWindows> windows;
  // The waits run on this clock; null: the steady clock.
  ZEF_Clock* clock = nullptr;
  // SHA-256 (hex) a downloaded bundle's program must have to run; empty: the build's.
  std::string toolDigest;
  // The user's own bundle; empty: ZEF_Path_userTool("dashcam").
  std::filesystem::path userBundle;
};

// Installs the process's configuration and forgets the tool state (folder,
// window, room), as at the start of a process.
void ZEF_Ait_configure(ZEF_AitToolConfig config);
ZEF_AitToolConfig ZEF_Ait_config();

// What a tool folder gives a dashcam: the capacity from "DiskInfo.ini"
// (Size sectors of 512 bytes less the reserved 128 KiB; 0 when Size is
// smaller, held at 0xFFFFFFFF when larger) and the size of the resource
// files already in "CodeRes", which the image holds in front of the data.
struct ZEF_AitToolRoom {
  std::uint32_t capacity = 0;
  std::uint32_t resources = 0;
};
// Fails with what is wrong with "DiskInfo.ini" ("DiskInfo.ini is not a plain
// file: refused", "DiskInfo.ini has no [Part_0] section", ...).
ZEF_Result<ZEF_AitToolRoom> ZEF_Ait_measureTool(const std::filesystem::path& folder);
// Size sectors as the capacity they give.
std::uint32_t ZEF_Ait_capacityOf(std::uint32_t sizeSectors);

// What takes the room a tool folder gives: the dashcam machine the tool is
// prepared for.
class ZEF_AitToolRoomTaker {
 public:
  virtual void takeToolRoom(const ZEF_AitToolRoom& room) = 0;

 protected:
  ~ZEF_AitToolRoomTaker() = default;
};

// Makes `folder` the tool's folder, gives the machine (when one) the room it
// measures and starts the tool there unless its window is still open:
// launch, up to 20 looks 500 ms apart for its window, hide it. 1, or 0 when
// the folder cannot be measured, the tool does not start or shows no window,
// with why in *failure (when given).
[[nodiscard]] int ZEF_Ait_prepareTool(const std::filesystem::path& folder,
                                      ZEF_AitToolRoomTaker* machine,
                                      ZEF_ToolFailure* failure = nullptr);
// The tool's window is known and still there (the package check's test).
[[nodiscard]] bool ZEF_Ait_toolWindowOpen();
// The next start makes the tool's environment first (a new Wine prefix).
[[nodiscard]] bool ZEF_Ait_toolNeedsFirstStart();
// The room of the prepared tool; none before a preparation.
std::optional<ZEF_AitToolRoom> ZEF_Ait_toolRoom();
// The folder of the last preparation; empty before one.
std::filesystem::path ZEF_Ait_toolFolder();
// An entry of a tool folder by its name, ignoring ASCII case as the tool
// (a Windows program) does: the existing one when there is one, else
// folder/name.
std::filesystem::path ZEF_Ait_entry(const std::filesystem::path& folder, std::string_view name);

// Has the tool write its image to `target` (deleted first): the path into
// control 1039, then up to three clicks of button 1038 two seconds apart
// until the target is there. True when it is; otherwise *failure (when
// given) names the target, and whether something that is no file stands
// in its way.
[[nodiscard]] bool ZEF_Ait_runTool(const std::filesystem::path& target,
                                   ZEF_WriteFailure* failure = nullptr);

// Asks every window titled as the tool to close, and waits a moment for
// them to go. Start-up and exit of a program that drives dashcams call it;
// without a tool environment yet there is nothing to close and nothing is
// started to look. Returns the number asked.
int ZEF_Ait_closeTool();
// The same for windows an earlier run left (start-up): nothing is looked for unless the tool
// environment runs, since looking would start it.
int ZEF_Ait_closeLeftoverTool();

// Marks `folder` as the program's private copy of the tool, the one
// ZEF_Ait_deleteToolFolder removes.
void ZEF_Ait_setPrivateFolder(const std::filesystem::path& folder);
// Removes the private copy (and forgets it); a tool folder the program did
// not make itself is never deleted. True when none is left.
bool ZEF_Ait_deleteToolFolder();
