// The system's side of shell_execute.cpp (only it and shell_execute_*.cpp include this).
#pragma once

#include <filesystem>
#include <string>

enum class ZEF_ShellStart { started, missing, refused, failed };

// Starts `program` (an absolute path) in its own folder, without waiting; for `failed` the
// system's reason in *detail.
ZEF_ShellStart ZEF_ShellExecute_start(const std::filesystem::path& program, std::string* detail);
