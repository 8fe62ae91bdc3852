// Running another program hidden, in a given folder, with its standard
// output and standard error captured into a stream; the call returns when
// the program has ended. Arguments go over as an argv vector, never through
// a shell, so no text in them can change what runs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zef_common/stream.h"

// Receives the text shown when a program cannot be started,
// "CreateProcess[%d] error!" with the system's error code. The default
// logs it; the application installs one that shows a message box.
using ZEF_ProcessNotice = std::function<void(std::string_view text)>;
// Returns the previous one; an empty function restores the default.
ZEF_ProcessNotice ZEF_Process_setStartFailureNotice(ZEF_ProcessNotice notice);

// Starts program (a path, not looked up on PATH) with args after argv[0],
// in workingFolder (empty: the current one), standard input from /dev/null,
// standard output and error into output (which may be null), and waits for
// its end. Returns 1 when it ran to its end, 0 when it could not be started
// (then the notice is given). exitCode, when given, receives the exit status
// (128 + the signal number for a program killed by a signal). environment
// ("NAME=value" entries) is set for the program over this process's own.
int ZEF_Process_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& workingFolder, ZEF_Stream* output,
                    int* exitCode = nullptr, const std::vector<std::string>& environment = {});

// This process's id.
long ZEF_Process_id();
// A process of that id runs now (one of another user's counts too).
[[nodiscard]] bool ZEF_Process_running(long pid);

// This process's environment with each of `overrides` ("NAME=value") in place
// of the entry of the same name, the overrides first.
std::vector<std::string> ZEF_Process_environment(const std::vector<std::string>& overrides);
