// The Jieli flash driver. Disk devices built on a Jieli chip take firmware
// only through Jieli's own download tool, which this driver keeps in a
// private tool folder (fetched once from the update server and checked
// against the digests the build carries), starts after asking the device to
// restart into its loader, and judges by the verdict in its output. One
// flash runs at a time; a re-check hook tells the main window to look for
// the device again afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "package/update_plan.h"
#include "zef_common/stream.h"

class ZEF_Clock;
class ZEF_MachineDisk;

// Flash results.
enum ZEF_JieliResult : int {
  ZEF_JIELI_OK = 0,
  ZEF_JIELI_NO_VERDICT = 1,      // the tool printed no verdict, or could not be started
  ZEF_JIELI_BAD_BUNDLE = 2,      // not a firmware bundle, or its files could not be written
  ZEF_JIELI_TOOL_MISSING = 3,    // the tool is missing, unverified or of another digest
  ZEF_JIELI_DEVICE_OFFLINE = 4,  // the tool printed "Device offline"
  ZEF_JIELI_NO_LOADER = 5,       // the device did not restart into its loader
  ZEF_JIELI_NO_PROGRAM = 6,
};

struct ZEF_JieliConfig {
  // Where the tool folder, the archive and the staging files go; empty: the
  // temporary folder.
  std::filesystem::path tempFolder;
  std::string archiveUrl;    // empty: the build's
  std::string toolDigest;    // SHA-256 hex of the tool; empty: the build's
  std::string loaderDigest;  // SHA-256 hex of its loader; empty: the build's
  std::string chipKey;       // empty: the build's
  // The user's own copy of the tool and its loader, used as it is (no
  // download, no digest); empty: ZEF_Path_userTool("jieli").
  std::filesystem::path userToolFolder;
  // Runs the tool (given as its first argument); empty: the build's, and
  // without one Wine for a ".exe" when it is on the PATH. Through a launcher
  // the tool runs in the program's own Wine prefix (ZEF_Wine_defaultPrefix).
  std::filesystem::path launcher;
  // The loader wait: rounds of a poll pause, a check and a short pause.
  int loaderRounds = 50;
  int loaderPollMs = 500;
  int loaderPauseMs = 100;
  int toolSettleMs = 3000;  // for the loader to come up before the tool runs
  int progressTickMs = 500;
  int fetchPollMs = 1000;
  // The clock these waits run on; null: the steady clock. A test's fake
  // clock that skips its waits runs a flash without real pauses.
  ZEF_Clock* clock = nullptr;
  std::uint32_t maxArchiveSize = 64u * 1024 * 1024;
  bool fetchTool = true;  // start the fetch when the tool is missing
};

// (user value, plan or null) after a flash that did not fail before the tool.
using ZEF_JieliRecheckHook = std::function<void(std::uintptr_t user, const ZEF_UpdatePlan* plan)>;

// Once at program start (again in tests): clears the staging files,
// prepares the tool folder (key, configuration) and starts the tool fetch
// when the tool or its loader is missing or does not match its digest.
void ZEF_Jieli_startup(ZEF_JieliConfig config = {});
void ZEF_Jieli_setRecheckHook(ZEF_JieliRecheckHook hook, std::uintptr_t user = 0);
// The tool folder (ending in a separator); empty before the start-up.
std::filesystem::path ZEF_Jieli_toolFolder();
// The tool folder a start-up with this configuration uses, found without one
// (this run's own: a fresh process finds it empty).
std::filesystem::path ZEF_Jieli_toolFolderFor(const ZEF_JieliConfig& config);
// The downloaded tool archive every run unpacks from (a cache runs share).
std::filesystem::path ZEF_Jieli_archiveFor(const ZEF_JieliConfig& config);
// The configuration file into the tool folder; 1, or 0 when it cannot be created.
[[nodiscard]] int ZEF_Jieli_writeToolConfig();
// The fetch's thread body: takes the tool and its loader out of a cached or
// downloaded archive and keeps them only when they match their digests. 0.
int ZEF_Jieli_fetchTool();
// Blocks until a running fetch has ended.
void ZEF_Jieli_waitForFetch();
// The tool and its loader are in the tool folder and may run: each is the
// user's own copy (copied in from the user's tool folder) or matches the
// build's digest; a file that does neither is deleted (with a log line).
[[nodiscard]] bool ZEF_Jieli_toolVerified();
// The user's tool folder of the configuration (ZEF_Path_userTool("jieli")
// unless configured).
std::filesystem::path ZEF_Jieli_userToolFolder();
[[nodiscard]] int ZEF_Jieli_unpackFirmware(std::span<const std::uint8_t> bundle);
// Asks the device to restart into its loader; 1 when its drive went away in time.
[[nodiscard]] int ZEF_Jieli_enterLoader(ZEF_MachineDisk* machine);
// See jieli_tool_files.h: the verdict of a memory stream of output.
[[nodiscard]] int ZEF_Jieli_parseOutputStream(ZEF_Stream* output,
                                              const std::filesystem::path* logPath);
// Flashes a firmware bundle; a ZEF_JieliResult. With a machine its device is
// sent into its loader once a verified tool is there (never without one) and
// its progress sink advanced while the tool runs; logPath, when given,
// receives the path of the tool's output log.
[[nodiscard]] int ZEF_Jieli_flash(ZEF_MachineDisk* machine, std::span<const std::uint8_t> bundle,
                                  const ZEF_UpdatePlan* plan, std::filesystem::path* logPath);
