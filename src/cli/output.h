// Where tarnlo-cli's output goes. The result of a command (and the message
// boxes' texts, which scripts read) goes to stdout; progress, notes, the log
// and the reasons for a failure go to stderr, so `$(tarnlo-cli ...)` and
// --json capture only the result. -q leaves out progress and notes (a reason
// for a failure is still printed); the log is shown only with -v and kept
// in a file with --log-file. A progress bar drawn on a terminal owns its
// line: whatever else is printed ends that line first.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "cli/common_settings.h"
#include "zef_common/printf_format.h"

namespace zef::cli {

// Sets up the streams and the log sink from the common options. The reason
// when --log-file cannot be opened.
[[nodiscard]] std::string configureOutput(const CommonSettings& settings);

[[nodiscard]] bool quiet();

// The result, on stdout.
void printResult(const char* format, ...) ZEF_PRINTF_FORMAT(1, 2);
// Something worth knowing, on stderr; nothing with -q.
void printNote(const char* format, ...) ZEF_PRINTF_FORMAT(1, 2);
// "tarnlo-cli COMMAND: text" on stderr, whatever -q says.
void printReason(std::string_view command, const std::string& text);
// "Try 'tarnlo-cli COMMAND --help'." after a usage error.
void printUsageHint(std::string_view command);

// The stream progress is drawn on (stderr), or null with -q; and whether it
// is a terminal, where the bar is redrawn in place.
std::FILE* progressStream();
[[nodiscard]] bool progressIsTerminal();

// The one open progress line: the console window that draws it registers a
// function that ends its line; every other output calls endProgressLine
// first. Only one bar is drawn at a time.
void setProgressLineEnder(std::function<void()> ender);
void endProgressLine();

}  // namespace zef::cli
