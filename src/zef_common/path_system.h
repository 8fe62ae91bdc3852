// The system's side of path.cpp: what the run folders and the temporary
// folder need that differs between systems. Only path.cpp and the two
// path_*.cpp files include this.
#pragma once

#include <filesystem>
#include <string_view>

#include "zef_common/os_file.h"

// This process's id (the same all its life; a forked child has its own).
long ZEF_System_processId();

// TMPDIR as this system takes it (on Windows only an absolute one: a Unix
// shell's "/tmp" names no Windows folder); empty when it is not set.
std::filesystem::path ZEF_System_tmpdir();

// The temporary folder the system gives this user, before Tarnlo's own
// folder in it; empty when none can be had.
std::filesystem::path ZEF_System_tempBase();

// The name of Tarnlo's own folder in it ("tarnlo-UID"; "tarnlo" on Windows,
// whose temporary folder is the user's own).
std::filesystem::path ZEF_System_privateTempName();

// A real folder (not a link) that only this user can enter; one of ours
// that others could enter is closed first.
bool ZEF_System_isPrivateFolder(const std::filesystem::path& folder);

// A new folder base/<prefix>XXXXXX of this user's alone; empty when it cannot be made.
std::filesystem::path ZEF_System_makeUniqueFolder(const std::filesystem::path& base,
                                                  std::string_view prefix);

// A run folder's mark ".alive", held for as long as this process lives: the
// system lets it go however the process ends, so a later run tells a folder
// left by a crash from one in use. Never seen by others unheld. Closed when
// it cannot be made.
ZEF_OsFile ZEF_System_markAlive(const std::filesystem::path& folder);

// Removes folder, a run folder of this user's, when its mark is there and
// no process holds it any more. A folder without the mark stays.
void ZEF_System_removeIfLeftover(const std::filesystem::path& folder);
