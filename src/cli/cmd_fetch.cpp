// tarnlo-cli fetch: one HTTP GET into a file, with the progress display.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/download.h"
#include "cli/command.h"
#include "cli/console_window.h"
#include "cli/output.h"
#include "cli/url_argument.h"
#include "zef_common/http.h"
#include "zef_common/path_text.h"

namespace {

using namespace zef::cli;

int runFetch(const Invocation& in) {
  const std::string* output = in.value("output");
  if (output == nullptr || output->empty()) return in.usageError("no output file (-o FILE)");
  const std::string& url = in.positionals()[0];
  if (const std::string why = unusableUrl(url); !why.empty()) return in.usageError(why);
  const std::filesystem::path target = ZEF_Path_fromUtf8(*output);
  ZEF_StreamPtr file(ZEF_Stream_openFile(target, ZEF_STREAM_WRITE));
  if (!file) return in.fail(kExitFailure, "cannot create " + *output);

  const auto window = ZEF_ConsoleWindow::forCommand();
  ZEF_ProgressDisplay display;
  display.window = window.get();
  window->attachCounters(&display.counters);
  ZEF_HttpFailure failure;
  int ok = ZEF_Download_toStream(&display, url, file.get(), 0xFFFFFFFFu, &failure);
  // A full disk may only show when the last buffered bytes go out.
  if (!ZEF_Stream_close(file.release())) ok = 0;
  window->finishProgress();
  if (!ok) {
    // A partial file must not pass for the whole one. Only a regular file is
    // removed: -o may name a device or a pipe, which is not ours to delete.
    std::error_code ec;
    if (std::filesystem::is_regular_file(target, ec)) std::filesystem::remove(target, ec);
    const std::string why = failure.error != ZEF_HttpError::none ? ZEF_HttpFailure_reason(failure)
                                                                 : "the file cannot be written";
    return in.fail(kExitFailure, "fetch failed: " + url + ": " + why);
  }
  printResult("%s: %u bytes\n", output->c_str(),
              static_cast<unsigned>(display.counters.received.load()));
  return kExitOk;
}

const Registration reg{{
    .name = "fetch",
    .summary = "download one URL into a file, with the progress display",
    .usage = "URL -o FILE",
    .description = "One http or https GET; a failed transfer removes the partial file.",
    .options = {{"output", 'o', "FILE", "the file to write"}},
    .minPositionals = 1,
    .maxPositionals = 1,
    .exitCodes = {{kExitOk, "the whole answer was written"},
                  {kExitFailure, "the download failed or the file cannot be written"},
                  {kExitUsage, "unusable arguments (a URL that is not http or https)"}},
    .run = &runFetch,
}};

}  // namespace
