// The two folders the system works in: the running program's folder and the
// user's temporary folder, which holds every temporary file and folder.
#pragma once

#include <filesystem>
#include <string_view>

// The folder of the running executable; empty when it cannot be found.
std::filesystem::path ZEF_Path_exeFolder();

// TMPDIR when it is set and not empty, else /tmp; followed by name (which
// may be empty).
std::filesystem::path ZEF_Path_temp(std::string_view name = {});
