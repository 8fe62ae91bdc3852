/*
 * Drives the vendor's download tool through its window, with one state for the whole process. A
 * preparation measures the tool's folder, hands the room to the machine, and starts the program
 * unless its window is still there; a run then types the target path into that window and clicks
 * until the image appears. The window calls go through the configured backend, so nothing starts
 * or runs before ZEF_Ait_configure has supplied one. Closing the tool and deleting its private
 * folder are separate calls.
 */
#include "machine/ait/ait_tool.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

#include "machine/ait/ait_ini.h"
#include "zef_common/clock.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/log.h"
#include "zef_common/nolink_file.h"
#include "zef_common/path.h"
#include "zef_common/path_text.h"
#include "zef_common/str.h"

namespace {

// How long a close waits for the tool's windows to go.
constexpr int kCloseLooks = 20;
// With the 20 looks above, a close waits about two seconds at most.
constexpr int kClosePollMs = 100;

// The members are read and written under the lock, which is held only for the copy or assignment
// and not across backend calls or sleeps. A window of 0 means none is known; the room is empty
// until a folder has been measured.
struct ToolState {
  std::mutex lock;
  ZEF_AitToolConfig config;
  std::filesystem::path folder;
  std::filesystem::path privateFolder;
  ZEF_ToolWindow window = 0;
  std::optional<ZEF_AitToolRoom> room;
};

ToolState& state() {
  static ToolState s;
  return s;
}

// The returned share keeps the backend alive while a caller works with it unlocked, even if
// ZEF_Ait_configure replaces it meanwhile.
std::shared_ptr<ZEF_ToolWindows> windows() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().config.windows;
}

// Sleeps after the lock is released, so other threads can still ask for the tool's state during
// the wait.
void pause(int ms) {
  ZEF_Clock* clock = nullptr;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    clock = state().config.clock;
  }
  ZEF_Clock_sleep(clock != nullptr ? *clock : ZEF_Clock_steady(), static_cast<std::uint64_t>(ms));
}

ZEF_ToolWindow knownWindow() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().window;
}

void setWindow(ZEF_ToolWindow window) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().window = window;
}

// The tool's window when it is known and still there; a window that has
// gone (the user closed the tool) is forgotten, so the next preparation
// starts the tool again instead of every update failing on it.
ZEF_ToolWindow liveWindow(ZEF_ToolWindows& backend) {
  const ZEF_ToolWindow window = knownWindow();
  if (window == 0) return 0;
  if (backend.exists(window)) return window;
  ZEF_LOG("the dashcam tool's window has gone; the tool is started again when needed");
  std::lock_guard<std::mutex> guard(state().lock);
  // The lock was free while the backend was asked, so another thread may have stored a newer
  // window; only the one found gone is cleared.
  if (state().window == window) state().window = 0;
  return 0;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
           };
           return lower(x) == lower(y);
         });
}

}  // namespace

// The folders, window and room belong to the former setup and are forgotten with it. A known
// window is only dropped from the state; no close is asked for here.
void ZEF_Ait_configure(ZEF_AitToolConfig config) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().config = std::move(config);
  state().folder.clear();
  state().privateFolder.clear();
  state().window = 0;
  state().room.reset();
}

ZEF_AitToolConfig ZEF_Ait_config() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().config;
}

// The exact name wins; otherwise the first entry that differs only in ASCII case is taken, so
// "coderes" is found for "CodeRes" where the file system tells them apart. When nothing matches,
// or the folder cannot be listed, the exact path comes back, so a writer can create the file under
// its expected name.
std::filesystem::path ZEF_Ait_entry(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path exact = folder / name;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) return exact;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (sameIgnoringCase(it->path().filename().string(), name)) return it->path();
  }
  return exact;
}

std::uint32_t ZEF_Ait_capacityOf(std::uint32_t sizeSectors) {
  // Taken in 64 bits: a Size below 256 sectors leaves no room at all
  // rather than wrapping to nearly 4 GiB, and a card of 4 GiB or more is
  // held at the largest capacity the record can carry.
  const std::uint64_t bytes = std::uint64_t{sizeSectors} * kZEF_AitSectorSize;
  if (bytes <= kZEF_AitReservedBytes) return 0;
  const std::uint64_t capacity = bytes - kZEF_AitReservedBytes;
  return capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(capacity);
}

// The capacity comes from the tool's description, and the resources figure is the total size of
// the files under its resource folder. An unreadable or incomplete description is a failure with a
// text for the user.
ZEF_Result<ZEF_AitToolRoom> ZEF_Ait_measureTool(const std::filesystem::path& folder) {
  std::uint32_t sectors = 0;
  const std::filesystem::path ini = ZEF_Ait_entry(folder, kZEF_AitDiskInfoFile);
  // Only a plain file, never waited on (a FIFO in its place is refused).
  ZEF_NoLinkError why = ZEF_NoLinkError::none;
  const std::optional<std::vector<std::uint8_t>> text =
      ZEF_NoLink_readHead(ini, kZEF_IniMaxBytes, &why);
  if (!text) return ZEF_Failure{ZEF_NoLink_describe(why, ini)};
  const std::string name = ZEF_Path_toUtf8(ini.filename());
  if (text->empty()) return ZEF_Failure{name + " is empty"};
  if (const int read = ZEF_Ini_part0SizeOf(*text, &sectors); read != ZEF_INI_OK) {
    return ZEF_Failure{ZEF_Ini_describe(read, name)};
  }
  ZEF_AitToolRoom room;
  room.capacity = ZEF_Ait_capacityOf(sectors);
  std::uint64_t sum = 0;
  const std::filesystem::path resources = ZEF_Ait_entry(folder, kZEF_AitResourceFolder);
  std::error_code error;
  // A tool without a resource folder is no failure: its resources count as 0.
  if (std::filesystem::is_directory(resources, error)) {
    const int walked = ZEF_Dir_forEachFile(
        resources,
        [&sum](const std::filesystem::path& file) {
          sum += ZEF_File_size(file);
          return 0;
        },
        true);
    if (walked < 0) return ZEF_Failure{"cannot list " + resources.string()};
  }
  // Summed in 64 bits and held at the largest 32-bit value, since wrapping would make a huge
  // folder look small.
  room.resources = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
  return room;
}

// Gives 1 when a tool window is ready and 0 otherwise, with the fault in *failure when given. The
// folder is stored before it is measured and the room before the program starts, so both stay set
// when a later step fails.
int ZEF_Ait_prepareTool(const std::filesystem::path& folder, ZEF_AitToolRoomTaker* machine,
                        ZEF_ToolFailure* failure) {
  const auto fail = [failure](ZEF_ToolFault fault, std::string detail) {
    if (failure != nullptr) *failure = ZEF_ToolFailure{fault, std::move(detail)};
    return 0;
  };
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().folder = folder;
  }
  ZEF_Result<ZEF_AitToolRoom> room = ZEF_Ait_measureTool(folder);
  if (!room) {
    ZEF_LOG("the dashcam tool cannot be prepared: %s", room.error().c_str());
    return fail(ZEF_ToolFault::description, room.error());
  }
  // Called without the state lock, as the machine takes its own lock to store the room; the two
  // are not held together.
  if (machine != nullptr) machine->takeToolRoom(*room);
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().room = *room;
  }

  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  if (!backend) {
    ZEF_LOG("no way to start the dashcam tool is set up");
    return fail(ZEF_ToolFault::notStarted, "nothing is set up to start it");
  }
  // A tool already running is used again rather than started twice, but its folder has been
  // measured afresh by now.
  if (liveWindow(*backend) != 0) return 1;

  if (backend->needsFirstStart()) {
    ZEF_LOG("the dashcam tool's first start makes its environment: this takes some seconds");
  }
  const std::filesystem::path program = ZEF_Ait_entry(folder, kZEF_AitToolProgram);
  if (!backend->launch(program, folder)) {
    ZEF_LOG("the dashcam tool %s does not start", program.string().c_str());
    return fail(ZEF_ToolFault::notStarted, ZEF_Path_toUtf8(program));
  }
  // Each look waits first, so a program just launched has one interval before the first search.
  // The first window with the title is taken.
  for (int look = 0; look < kZEF_AitWindowLooks; ++look) {
    pause(kZEF_AitWindowPollMs);
    const std::vector<ZEF_ToolWindow> found = backend->findByTitle(kZEF_AitToolTitle);
    if (found.empty()) continue;
    // Stored before the hide, so the window is known whatever the hide gives back.
    setWindow(found.front());
    pause(kZEF_AitHideDelayMs);
    (void)backend->hide(found.front());  // a window left in view still works
    return 1;
  }
  ZEF_LOG("the dashcam tool's window did not show up");
  // A window that cannot show is no tool's fault, and the user can mend it.
  if (std::string problem = backend->windowProblem(); !problem.empty()) {
    return fail(ZEF_ToolFault::noDisplay, std::move(problem));
  }
  return fail(ZEF_ToolFault::noWindow, {});
}

bool ZEF_Ait_toolWindowOpen() {
  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  return backend && liveWindow(*backend) != 0;
}

bool ZEF_Ait_toolNeedsFirstStart() {
  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  return backend && backend->needsFirstStart();
}

std::optional<ZEF_AitToolRoom> ZEF_Ait_toolRoom() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().room;
}

std::filesystem::path ZEF_Ait_toolFolder() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().folder;
}

// Success is judged by the image standing at the target, not by what the clicks return. The tool
// must have been prepared before: a window that has gone makes this fail, and the tool is not
// started again here.
bool ZEF_Ait_runTool(const std::filesystem::path& target, ZEF_WriteFailure* failure) {
  if (failure != nullptr) {
    *failure = ZEF_WriteFailure{ZEF_Path_toUtf8(target.filename())};
    failure->nothingWritten = true;
  }
  // A target left from before that cannot be deleted would pass for the
  // tool's new image.
  ZEF_File_delete(target);
  std::error_code error;
  // Looks at the entry itself and not at what a link points to, so even a link to nothing counts
  // as left over.
  const std::filesystem::file_status left = std::filesystem::symlink_status(target, error);
  if (std::filesystem::exists(left)) {
    ZEF_LOG("%s cannot be deleted before the tool writes it", target.string().c_str());
    // Tells a folder or other non-file at the image's name apart from a plain file that would not
    // go.
    if (failure != nullptr) failure->notAFile = !std::filesystem::is_regular_file(left);
    return false;
  }
  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  if (!backend) return false;
  const ZEF_ToolWindow window = liveWindow(*backend);
  if (window == 0) return false;
  const ZEF_ToolWindow field = backend->child(window, kZEF_AitPathControl);
  const ZEF_ToolWindow button = backend->child(window, kZEF_AitWriteButton);
  if (field == 0 || button == 0) return false;
  // Clicks without the path would have the tool write wherever its field points.
  if (!backend->setText(field, backend->toolPath(target))) return false;
  for (int round = 0; round < kZEF_AitClickRounds; ++round) {
    // Looked for before each click, so no further click is sent once the image is there.
    if (ZEF_File_exists(target) == 1) break;
    (void)backend->postClick(button, kZEF_AitWriteButton);
    pause(kZEF_AitClickPauseMs);
  }
  // Looks once more, for an image that appeared during the last pause.
  return ZEF_File_exists(target) == 1;
}

// Searches by title, so it also reaches windows this process never stored. The result is the
// number of windows found and asked to close, not of those that went.
int ZEF_Ait_closeTool() {
  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  // Without its environment no tool can be running, and looking would make it.
  if (!backend || backend->needsFirstStart()) return 0;
  const std::vector<ZEF_ToolWindow> open = backend->findByTitle(kZEF_AitToolTitle);
  for (ZEF_ToolWindow window : open) (void)backend->close(window);
  setWindow(0);
  // Ends as soon as none of the windows exists; one that stays open only uses up the looks.
  for (int look = 0; look < kCloseLooks && !open.empty(); ++look) {
    if (std::none_of(open.begin(), open.end(),
                     [&](ZEF_ToolWindow w) { return backend->exists(w); })) {
      break;
    }
    pause(kClosePollMs);
  }
  return static_cast<int>(open.size());
}

// The backend is first asked whether windows may be open, and without that the search by title is
// skipped.
int ZEF_Ait_closeLeftoverTool() {
  std::shared_ptr<ZEF_ToolWindows> backend = windows();
  if (!backend || !backend->mayHaveOpenWindows()) return 0;
  return ZEF_Ait_closeTool();
}

// Kept apart from the prepared folder: only a folder marked here is deleted by
// ZEF_Ait_deleteToolFolder, so preparing a folder does not put it up for deletion.
void ZEF_Ait_setPrivateFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().privateFolder = folder;
}

bool ZEF_Ait_deleteToolFolder() {
  std::filesystem::path folder;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    // Taking the mark and clearing it in one locked step lets only one of two callers delete the
    // folder; the other finds an empty path and gives true.
    folder = std::exchange(state().privateFolder, {});
  }
  std::error_code error;
  if (folder.empty() || !std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
    return true;
  }
  // Runs after the lock is released, so a long deletion does not hold up other users of the state.
  return ZEF_Dir_deleteTree(folder);
}
