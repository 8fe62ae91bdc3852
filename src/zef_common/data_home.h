// The program's folders in the user's home: its data (the vendor tools a
// user installs, the Wine prefix), its state (backups of devices) and its
// cache (packages kept from downloads). Code outside the platform library
// takes these and never builds such a path itself, so a port names its own
// places here (on Windows all three under %LOCALAPPDATA%\Tarnlo).
#pragma once

#include <filesystem>
#include <string_view>

// $XDG_DATA_HOME/tarnlo (an absolute XDG_DATA_HOME only), else
// ~/.local/share/tarnlo; empty when neither is known. On Windows this and
// the two below are %LOCALAPPDATA%\Tarnlo.
std::filesystem::path ZEF_Path_dataHome();

// dataHome/tools/<tool>; empty when there is no data folder.
std::filesystem::path ZEF_Path_userTool(std::string_view tool);

// $XDG_STATE_HOME/tarnlo, else ~/.local/state/tarnlo; empty when neither is known.
std::filesystem::path ZEF_Path_stateHome();

// $XDG_CACHE_HOME/tarnlo, else ~/.cache/tarnlo; empty when neither is known.
std::filesystem::path ZEF_Path_cacheHome();
