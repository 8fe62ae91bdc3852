// Starting a vendor tool that shows its own window and keeps running. On
// this system there is no elevation prompt: the program is started as it is,
// in its own folder, and not waited for.
#pragma once

#include <filesystem>

// 1 when the program was started; 0 when it could not be (a missing file and
// a refused permission are logged with their own texts).
int ZEF_Window_shellExecuteExOpen(const std::filesystem::path& program);
