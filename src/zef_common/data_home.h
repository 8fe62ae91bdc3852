// The program's folder in the user's data directory, and the folders in it
// where a user installs vendor tools of their own (one subfolder a tool).
#pragma once

#include <filesystem>
#include <string_view>

// $XDG_DATA_HOME/tarnlo (an absolute XDG_DATA_HOME only), else
// ~/.local/share/tarnlo; empty when neither is known.
std::filesystem::path ZEF_Path_dataHome();

// dataHome/tools/<tool>; empty when there is no data folder.
std::filesystem::path ZEF_Path_userTool(std::string_view tool);
