// tarnlo-cli fetch: one HTTP GET into a file, with the progress display.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/download.h"
#include "cli/command.h"
#include "cli/console_window.h"

namespace {

using namespace zef::cli;

int runFetch(const Args& args) {
  bool missing = false;
  const std::string* output = optionValue(args, "-o", &missing);
  const std::vector<std::string> rest = positionals(args, {"-o"});
  if (missing || !output || output->empty() || rest.size() != 1) {
    std::fprintf(stderr, "usage: tarnlo-cli fetch URL -o FILE\n");
    return kExitUsage;
  }
  const std::filesystem::path target = *output;
  ZEF_StreamPtr file(ZEF_Stream_openFile(target, ZEF_STREAM_WRITE));
  if (!file) {
    std::fprintf(stderr, "tarnlo-cli: cannot create %s\n", target.string().c_str());
    return kExitFailure;
  }

  ZEF_ConsoleWindow window(stdout, ZEF_ConsoleWindow::stdoutIsTerminal());
  ZEF_ProgressDisplay display;
  display.window = &window;
  window.attachCounters(&display.counters);
  int ok = ZEF_Download_toStream(&display, rest[0], file.get());
  // A full disk may only show when the last buffered bytes go out.
  if (!ZEF_Stream_close(file.release())) ok = 0;
  window.finishProgress();
  if (!ok) {
    // A partial file must not pass for the whole one. Only a regular file is
    // removed: -o may name a device or a pipe, which is not ours to delete.
    std::error_code ec;
    if (std::filesystem::is_regular_file(target, ec)) std::filesystem::remove(target, ec);
    std::fprintf(stderr, "tarnlo-cli: fetch failed: %s\n", rest[0].c_str());
    return kExitFailure;
  }
  std::printf("%s: %u bytes\n", target.string().c_str(),
              static_cast<unsigned>(display.counters.received.load()));
  return kExitOk;
}

const Registration reg{{"fetch", "fetch URL -o FILE", &runFetch}};

}  // namespace
