// The two folders the system works in (the running program's folder and the
// user's temporary folder, which holds every temporary file and folder), and
// telling whether two roots name the same place.
#pragma once

#include <filesystem>
#include <string_view>

// The folder of the running executable; empty when it cannot be found.
std::filesystem::path ZEF_Path_exeFolder();

// TMPDIR when it is set and not empty, else this user's private folder under
// /tmp (see below); followed by name (which may be empty). Empty when no
// private folder could be made.
std::filesystem::path ZEF_Path_temp(std::string_view name = {});

// base/tarnlo-UID, made with mode 0700 when missing, when it is a real folder
// of this user's; otherwise a fresh folder base/tarnlo-UID-XXXXXX. Empty when
// neither can be made.
std::filesystem::path ZEF_Path_privateTemp(const std::filesystem::path& base);

// Two roots name the same folder, trailing separators and "." parts aside
// (lexically: links are not followed). An empty root names none.
bool ZEF_Path_sameRoot(const std::filesystem::path& a, const std::filesystem::path& b);
