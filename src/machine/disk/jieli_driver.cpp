#include "machine/disk/jieli_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "machine/disk/disk_detect.h"
#include "machine/disk/disk_frame.h"
#include "machine/disk/disk_machine.h"
#include "machine/disk/jieli_bundle.h"
#include "machine/disk/jieli_tool_files.h"
#include "tarnlo_settings.h"
#include "zef_common/clock.h"
#include "zef_common/data_home.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/http.h"
#include "zef_common/launcher.h"
#include "zef_common/lock.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/process.h"
#include "zef_common/sha256.h"
#include "zef_common/thread.h"
#include "zef_common/timer_service.h"
#include "zef_common/zip.h"

namespace {

constexpr std::string_view kToolFolderName = "TolveUpdate";
constexpr std::string_view kArchiveName = "jl_flash.zip";
constexpr std::string_view kPartialName = "jl_flash.zip.cfg";

// The two lines differ only in the -key file at the end. The flash tries them in this order and
// leaves out the second when the first succeeds.
constexpr const char* kFirstCommandLine =
    " -tonorflash -dev br21 -boot 0x2000 -div6 -wait 300  -f uboot.boot sdk.app bt_cfg.bin "
    "ffat.bin -key AC690X.key";
constexpr const char* kSecondCommandLine =
    " -tonorflash -dev br21 -boot 0x2000 -div6 -wait 300  -f uboot.boot sdk.app bt_cfg.bin "
    "ffat.bin";

// configLock is held just long enough to copy or replace values, while flashLock stays held for a
// whole flash. A flash takes configLock and progressLock while it holds flashLock, so code holding
// either of those must not start a flash.
struct JieliState {
  std::mutex configLock;  // guards config, toolFolder, hook
  ZEF_JieliConfig config;
  std::filesystem::path toolFolder;
  ZEF_JieliRecheckHook hook;
  std::uintptr_t hookUser = 0;
  std::mutex flashLock;  // one flash at a time
  std::atomic<bool> fetchRunning{false};
  std::mutex progressLock;  // the progress timer and the loader wait both advance the sink
};

// Built on first use, which the language makes safe when several threads arrive together.
JieliState& state() {
  static JieliState s;
  return s;
}

// A pause on the configuration's clock.
void waitMs(const ZEF_JieliConfig& config, int ms) {
  // A negative pause must not reach the cast, which would turn it into an enormous unsigned one.
  if (ms > 0) {
    ZEF_Clock_sleep(config.clock != nullptr ? *config.clock : ZEF_Clock_steady(),
                    static_cast<std::uint64_t>(ms));
  }
}

// Hands out a copy, so a caller works with one set of values to its end even if a new start-up
// replaces the configuration meanwhile.
ZEF_JieliConfig currentConfig() {
  std::lock_guard<std::mutex> guard(state().configLock);
  return state().config;
}

// The tool folder (the key, the configuration, the unpacked firmware of this
// write) and the staged drive files are this run's own.
std::filesystem::path tempFolder(const ZEF_JieliConfig& config) {
  return config.tempFolder.empty() ? ZEF_Path_run() : config.tempFolder;
}

// The downloaded tool archive is a cache every run shares (checked against
// its digests after each unpacking).
std::filesystem::path archiveFolder(const ZEF_JieliConfig& config) {
  return config.tempFolder.empty() ? ZEF_Path_temp() : config.tempFolder;
}

void advance(ZEF_MachineDisk* machine, std::uint32_t bytes) {
  if (machine == nullptr) return;
  std::lock_guard<std::mutex> guard(state().progressLock);
  ZEF_Progress_advance(machine->progress, bytes);
}

// The hook is copied under the lock and called after its release, so it may itself set a new hook
// or ask for the tool folder without blocking on configLock. The flash still holds flashLock at
// that moment, so a hook must not start another flash from the same thread.
void callRecheck(const ZEF_UpdatePlan* plan) {
  ZEF_JieliRecheckHook hook;
  std::uintptr_t user = 0;
  {
    std::lock_guard<std::mutex> guard(state().configLock);
    hook = state().hook;
    user = state().hookUser;
  }
  if (hook) hook(user, plan);
}

// A file whose digest is not the expected one is deleted, so that neither
// a later start nor a later flash trusts it.
bool verifyFile(const std::filesystem::path& file, std::string_view digest) {
  // The user's own copy is used as it is.
  const std::filesystem::path user = ZEF_Jieli_userToolFolder();
  // The user's copy replaces the file in the tool folder at each check. When the copying fails the
  // check fails too, without falling back to the file already there.
  if (!user.empty() && ZEF_File_exists(user / file.filename()) == 1) {
    if (ZEF_File_copy(user / file.filename(), file) == 1) return true;
    ZEF_LOG("%s cannot be copied into the tool folder", (user / file.filename()).string().c_str());
    return false;
  }
  if (ZEF_File_exists(file) == 0) return false;
  if (digest.empty()) {
    ZEF_LOG("no digest is set for %s: it is not run", file.filename().string().c_str());
    return false;
  }
  if (ZEF_Sha256_fileMatches(file, digest)) return true;
  ZEF_LOG("%s does not match its digest: deleted", file.string().c_str());
  ZEF_File_delete(file);
  return false;
}

// Splits at runs of white space and knows no quoting, so an argument in the command lines above
// cannot contain a space.
std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The program and arguments that run the tool with a command line, and the
// environment it gets: through a launcher (Wine) it runs in the program's own
// Wine prefix, the one the dashcam tool runs in, not in the user's ~/.wine.
void toolCommand(const ZEF_JieliConfig& config, const std::filesystem::path& tool,
                 const char* commandLine, std::filesystem::path* program,
                 std::vector<std::string>* args, std::vector<std::string>* environment) {
  ZEF_LaunchCommand command = ZEF_Launcher_command(
      tool, splitWords(commandLine), {config.launcher, std::string(zef_settings::kJieliLauncher)});
  environment->clear();
  // A program other than the tool itself means a launcher stands in front of it. Run directly, the
  // tool gets an empty environment list.
  if (command.program != tool) {
    const std::filesystem::path prefix = ZEF_Wine_defaultPrefix();
    if (!prefix.empty()) {
      const bool firstStart = !ZEF_Wine_prefixReady(prefix);
      if (firstStart) {
        ZEF_LOG("making the Wine prefix %s for the Jieli tool: the first start takes some seconds",
                prefix.string().c_str());
        std::error_code error;
        std::filesystem::create_directories(prefix.parent_path(), error);
      }
      *environment = ZEF_Wine_environment(prefix, firstStart);
    }
  }
  *program = std::move(command.program);
  *args = std::move(command.args);
}

// Both files are extracted before the results are combined, so a failure on the first does not
// skip the second.
bool extractTool(const std::filesystem::path& archive, const std::filesystem::path& folder) {
  const bool tool = ZEF_Zip_extractNamed(archive, kZEF_JieliToolFile, folder / kZEF_JieliToolFile);
  const bool loader =
      ZEF_Zip_extractNamed(archive, kZEF_JieliLoaderFile, folder / kZEF_JieliLoaderFile);
  return tool && loader;
}

}  // namespace

// A fetch left from an earlier start is waited out first, so it does not write into the tool
// folder while the state changes. Fields left empty in the configuration are filled from the
// built-in settings before anything reads them.
void ZEF_Jieli_startup(ZEF_JieliConfig config) {
  ZEF_Jieli_waitForFetch();
  if (config.archiveUrl.empty()) config.archiveUrl = zef_settings::kJieliToolUrl;
  if (config.toolDigest.empty()) config.toolDigest = zef_settings::kJieliToolSha256;
  if (config.loaderDigest.empty()) config.loaderDigest = zef_settings::kJieliLoaderSha256;
  if (config.chipKey.empty()) config.chipKey = zef_settings::kJieliChipKey;
  const std::filesystem::path temp = tempFolder(config);
  ZEF_File_delete(temp / kZEF_DiskMainFile);
  ZEF_File_delete(temp / kZEF_DiskSettingsFile);
  const std::filesystem::path folder = ZEF_Jieli_toolFolderFor(config);
  ZEF_Dir_createPath(folder);
  {
    // Stored before the steps below, because writing the tool's configuration, checking the tool
    // and fetching it read the folder and settings from the shared state, not from arguments.
    std::lock_guard<std::mutex> guard(state().configLock);
    state().config = config;
    state().toolFolder = folder;
  }
  // A key or configuration that cannot be written shows when the tool runs
  // and gives no verdict; the start-up itself goes on.
  (void)ZEF_Jieli_ensureKey(folder, config.chipKey);
  if (ZEF_File_exists(folder / kZEF_JieliConfigFile) == 0) (void)ZEF_Jieli_writeToolConfig();
  // Without digests nothing fetched could be trusted: a flash says so when it comes.
  // A tool the user installed needs no fetch.
  if (ZEF_Jieli_toolVerified() || !config.fetchTool) return;
  if (config.toolDigest.empty() || config.loaderDigest.empty()) return;
  // Raised before the thread exists: were the thread to raise it, a flash arriving in between
  // would see no fetch and check files not yet there. It is taken back when no thread starts, or
  // the waiters would wait forever.
  state().fetchRunning = true;
  if (!ZEF_Thread_start([](ZEF_Thread*) { return ZEF_Jieli_fetchTool(); })) {
    state().fetchRunning = false;
  }
}

void ZEF_Jieli_setRecheckHook(ZEF_JieliRecheckHook hook, std::uintptr_t user) {
  std::lock_guard<std::mutex> guard(state().configLock);
  state().hook = std::move(hook);
  state().hookUser = user;
}

std::filesystem::path ZEF_Jieli_toolFolderFor(const ZEF_JieliConfig& config) {
  // Appending the empty name makes the path end in a separator: a temp folder "/tmp/x" gives
  // "/tmp/x/TolveUpdate/".
  return tempFolder(config) / kToolFolderName / "";
}

std::filesystem::path ZEF_Jieli_archiveFor(const ZEF_JieliConfig& config) {
  return archiveFolder(config) / kArchiveName;
}

std::filesystem::path ZEF_Jieli_userToolFolder() {
  const ZEF_JieliConfig config = currentConfig();
  return config.userToolFolder.empty() ? ZEF_Path_userTool("jieli") : config.userToolFolder;
}

std::filesystem::path ZEF_Jieli_toolFolder() {
  std::lock_guard<std::mutex> guard(state().configLock);
  return state().toolFolder;
}

int ZEF_Jieli_writeToolConfig() {
  const std::filesystem::path folder = ZEF_Jieli_toolFolder();
  return folder.empty() ? 0 : ZEF_Jieli_writeConfigInto(folder);
}

bool ZEF_Jieli_toolVerified() {
  const std::filesystem::path folder = ZEF_Jieli_toolFolder();
  if (folder.empty()) return false;
  const ZEF_JieliConfig config = currentConfig();
  // Both checks run before their results are combined, since a check also acts: it may copy in the
  // user's file or delete one that does not match. A bad tool thus does not hide a bad loader.
  const bool tool = verifyFile(folder / kZEF_JieliToolFile, config.toolDigest);
  const bool loader = verifyFile(folder / kZEF_JieliLoaderFile, config.loaderDigest);
  return tool && loader;
}

// Tries the cached archive first and downloads when there is none or its files fail the check. The
// return value is 0 on every path and tells nothing about success; callers learn that from
// ZEF_Jieli_toolVerified once fetchRunning is false.
int ZEF_Jieli_fetchTool() {
  const ZEF_JieliConfig config = currentConfig();
  const std::filesystem::path folder = ZEF_Jieli_toolFolder();
  const std::filesystem::path archive = ZEF_Jieli_archiveFor(config);
  // Downloaded under this process's own name, renamed into the cache when whole.
  const std::filesystem::path partial = ZEF_Path_partialFor(archive.parent_path() / kPartialName);
  bool done = false;
  if (ZEF_File_exists(archive) == 1) {
    done = extractTool(archive, folder) && ZEF_Jieli_toolVerified();
    if (!done) ZEF_File_delete(archive);  // a cached archive that fails is fetched anew
  }
  if (!done) {
    ZEF_StreamPtr target(ZEF_Stream_openFile(partial, ZEF_STREAM_WRITE));
    if (target && target->handle) {
      ZEF_HttpOptions options;
      options.maxBody = config.maxArchiveSize;
      int got = ZEF_Http_get(config.archiveUrl.c_str(), target.get(), nullptr, nullptr, options);
      // Closed by hand, before the rename, because closing can still fail on the last bytes; the
      // download then counts as failed and does not enter the cache.
      if (!ZEF_Stream_close(target.release())) got = 0;
      if (got == 1) {
        std::error_code ec;
        // Source and target share a folder, so the archive appears in the cache under its final
        // name only once it is complete.
        std::filesystem::rename(partial, archive, ec);
        if (!ec) {
          extractTool(archive, folder);
          (void)ZEF_Jieli_toolVerified();  // checked for what it deletes: what does not match goes
        }
      } else {
        ZEF_LOG("the Jieli tool archive could not be downloaded");
        ZEF_File_delete(partial);
      }
    }
  }
  // Cleared last, as a waiting flash goes on to check the tool files the moment it sees this.
  state().fetchRunning = false;
  return 0;
}

void ZEF_Jieli_waitForFetch() {
  const ZEF_JieliConfig config = currentConfig();
  while (state().fetchRunning) waitMs(config, 10);
}

int ZEF_Jieli_unpackFirmware(std::span<const std::uint8_t> bundle) {
  const std::filesystem::path folder = ZEF_Jieli_toolFolder();
  return folder.empty() ? 0 : ZEF_Jieli_unpackFirmwareInto(bundle, folder);
}

int ZEF_Jieli_enterLoader(ZEF_MachineDisk* machine) {
  if (machine == nullptr) return 0;
  const ZEF_JieliConfig config = currentConfig();
  const auto& guard = zef_settings::kDiskGuard;
  const bool sent = machine->commandMode() ? machine->sendCommand(ZEF_DISK_CMD_LOADER, guard)
                                           : machine->putUpbuf(guard);
  if (!sent) return 0;
  const std::filesystem::path root = machine->root();
  DriveBackend* backend = machine->deps().backend.get();
  for (int round = 0; round < config.loaderRounds; ++round) {
    waitMs(config, config.loaderPollMs);
    if (ZEF_Disk_identify(backend, root) != ZEF_DISK_DEVICE ||
        ZEF_File_exists(root / kZEF_DiskSettingsFile) == 0) {
      return 1;
    }
    const std::uint32_t total = machine->progress != nullptr ? machine->progress->total : 0;
    advance(machine, total / 10000);
    waitMs(config, config.loaderPauseMs);
  }
  return 0;
}

int ZEF_Jieli_parseOutputStream(ZEF_Stream* output, const std::filesystem::path* logPath) {
  return ZEF_Jieli_parseOutput(output, logPath);
}

int ZEF_Jieli_flash(ZEF_MachineDisk* machine, std::span<const std::uint8_t> bundle,
                    const ZEF_UpdatePlan* plan, std::filesystem::path* logPath) {
  // Held to the end, since every flash unpacks into the same tool folder and a second one would
  // replace the firmware files while the tool reads them.
  std::lock_guard<std::mutex> flashGuard(state().flashLock);
  if (bundle.empty()) return ZEF_JIELI_NO_PROGRAM;
  const ZEF_JieliConfig config = currentConfig();
  const std::filesystem::path folder = ZEF_Jieli_toolFolder();
  if (folder.empty()) {
    ZEF_LOG("the Jieli driver was not started");
    return ZEF_JIELI_TOOL_MISSING;
  }
  // Progress counts in 32 bits, so a larger bundle is capped instead of wrapping to a small
  // length.
  const std::uint32_t length =
      bundle.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bundle.size());
  if (machine != nullptr && machine->progress != nullptr &&
      machine->progress->mode == ZEF_PROGRESS_PER_TRANSFER) {
    ZEF_Progress_start(machine->progress, length);
  }
  // The timer moves the progress by a hundredth of the bundle per tick, whatever the tool is
  // really doing: 1,048,576 bytes give 10,485. The period is kept at 1 ms or more.
  ZEF_TimerPtr timer =
      ZEF_Timer_start(false, static_cast<std::uint32_t>(std::max(1, config.progressTickMs)),
                      [machine, length](ZEF_Timer&) { advance(machine, length / 100); });
  // Cancels the timer on every way out, including the early returns. Later paths also cancel it by
  // hand, so that progress stops before the recheck hook runs.
  struct TimerStop {
    ZEF_TimerPtr& timer;
    ~TimerStop() { ZEF_Timer_cancel(timer); }
  } timerStop{timer};

  // Done before the device is touched, so a malformed bundle ends here with the device still in
  // its normal mode.
  if (!ZEF_Jieli_isBundle(bundle) || ZEF_Jieli_unpackFirmware(bundle) != 1) {
    return ZEF_JIELI_BAD_BUNDLE;
  }
  const std::filesystem::path log = folder / kZEF_JieliLogFile;
  // Set only from here on; after an earlier return the caller's path is unchanged.
  if (logPath != nullptr) *logPath = log;
  // Whether a tool may run is settled before the device goes to its loader:
  // one sent there with nothing to flash it would stay there.
  while (state().fetchRunning) waitMs(config, config.fetchPollMs);
  if (!ZEF_Jieli_toolVerified()) {
    ZEF_Timer_cancel(timer);
    callRecheck(plan);
    return ZEF_JIELI_TOOL_MISSING;
  }
  // Lowers the machine's flag however the function is left. The direct calls below lower it
  // sooner, so the hook already finds it cleared.
  struct ToolRunning {
    ZEF_MachineDisk* machine;
    ~ToolRunning() {
      if (machine != nullptr) machine->setToolRunning(false);
    }
  } toolRunning{machine};
  if (machine != nullptr) {
    machine->setToolRunning(true);
    // Without a machine, or with an empty root, the loader step is skipped and the tool runs
    // straight away.
    if (!machine->root().empty() && ZEF_Jieli_enterLoader(machine) == 0) {
      ZEF_Timer_cancel(timer);
      machine->setToolRunning(false);
      callRecheck(plan);
      return ZEF_JIELI_NO_LOADER;
    }
  }
  waitMs(config, config.toolSettleMs);

  // Stays as it is when neither run can be started. If only the second cannot, the first run's
  // result is kept.
  int result = ZEF_JIELI_NO_VERDICT;
  const std::filesystem::path tool = folder / kZEF_JieliToolFile;
  for (const char* commandLine : {kFirstCommandLine, kSecondCommandLine}) {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    toolCommand(config, tool, commandLine, &program, &args, &environment);
    // A fresh stream for each run, so no word of the first run's output is
    // read again as the second's.
    ZEF_StreamPtr output(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    if (output && ZEF_Process_run(program, args, folder, output.get(), nullptr, environment) == 1) {
      result = ZEF_Jieli_parseOutput(output.get(), &log);
    }
    if (result == ZEF_JIELI_OK) break;
  }
  ZEF_Timer_cancel(timer);
  if (machine != nullptr) machine->setToolRunning(false);
  // After the tool has run, the hook is called only for success; a run that failed or gave no
  // verdict is reported by the result alone.
  if (result == ZEF_JIELI_OK) callRecheck(plan);
  return result;
}
