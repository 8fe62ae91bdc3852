// A Windows program that stands for the host's program of its own name (python3.exe runs the
// host's python3): what a program under test starts as a tool or a launcher reaches the host
// through the bridge (host_bridge.h) with its arguments, its current folder and the test's
// own variables (FAKE_*, TARNLO_*), and hands back the output and the exit code.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>

#include "support/host_bridge.h"
#include "zef_common/entry/program_main.h"
#include "zef_common/env.h"
#include "zef_common/path_text.h"

int ZEF_Program_main(std::vector<std::string> args) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  args[0] = ZEF_Path_toUtf8(ZEF_Path_fromUtf8(args[0]).stem());
  std::vector<std::string> env;
  for (const std::string& entry : ZEF_Env_all()) {
    if (entry.rfind("FAKE_", 0) == 0 || entry.rfind("TARNLO_", 0) == 0) env.push_back(entry);
  }
  const std::optional<testsupport::ChildRun> run =
      testsupport::hostRun(args, std::filesystem::current_path(), env);
  if (!run) {
    std::fputs("host program: no host bridge (TARNLO_HOST_BRIDGE)\n", stderr);
    return 127;
  }
  std::fwrite(run->out.data(), 1, run->out.size(), stdout);
  std::fwrite(run->err.data(), 1, run->err.size(), stderr);
  return run->exitCode;
}
