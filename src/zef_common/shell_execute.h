// Starting a vendor tool that shows its own window and keeps running, in its
// own folder, not waited for. On Windows it is started elevated (the user is
// asked to allow it); on Linux there is no elevation prompt and it is started
// as it is.
#pragma once

#include <filesystem>

// 1 when the program was started; 0 when it could not be (a missing file and
// a refused permission or elevation are logged with their own texts).
int ZEF_Window_shellExecuteExOpen(const std::filesystem::path& program);
