// The folders the system works in (the running program's folder, the user's
// temporary folder for what runs share, and this process's own folder inside
// it for the files of one run), and telling whether two roots name the same
// place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The folder of the running executable; empty when it cannot be found.
std::filesystem::path ZEF_Path_exeFolder();

// TMPDIR when it is set and not empty, else this user's private folder under
// /tmp (see below); followed by name (which may be empty). Empty when no
// private folder could be made.
std::filesystem::path ZEF_Path_temp(std::string_view name = {});

// Why ZEF_Path_temp() (or a folder of the program's own in it) cannot be
// had, in plain words: "the temporary folder /x (TMPDIR) does not exist",
// "... is not a folder", "no folder of this program's can be made in ...".
std::string ZEF_Path_tempProblem();

// This process's own folder inside ZEF_Path_temp() (run-PID-XXXXXX, made with
// mkdtemp), followed by name. The files of one run (downloads, staged copies,
// unpacked tools) live here, so two Tarnlo processes of one user never write
// each other's files. Made on first use, made anew when ZEF_Path_temp() names
// another folder or the folder went; removed with what it holds when the
// program ends normally. One left by a process that ended otherwise (a crash,
// a kill) is removed when a later process makes its own. Empty when it cannot
// be made.
std::filesystem::path ZEF_Path_run(std::string_view name = {});

// Removes this process's run folders now (the desktop program on closing);
// a later ZEF_Path_run() makes a fresh one. A forked child never removes its
// parent's folders.
void ZEF_Path_removeRun();

// The name this process writes a shared file under before renaming it into
// place: file + ".PID.part", so two processes filling the same cache never
// write into one partial file.
std::filesystem::path ZEF_Path_partialFor(const std::filesystem::path& file);

// base/tarnlo-UID, made with mode 0700 when missing, when it is a real folder
// of this user's; otherwise a fresh folder base/tarnlo-UID-XXXXXX. Empty when
// neither can be made.
std::filesystem::path ZEF_Path_privateTemp(const std::filesystem::path& base);

// A drive's root as the program keeps it. A bare drive name ("e:", a Windows
// path) names the drive's current folder, not its root: it becomes "E:\".
// A drive letter is upper-cased (the system's drive names are case-blind).
// Every other path is kept as it is.
std::filesystem::path ZEF_Path_driveRoot(const std::filesystem::path& root);

// Two roots name the same folder, trailing separators and "." parts aside
// (lexically: links are not followed), drive letters in any case. An empty
// root names none.
bool ZEF_Path_sameRoot(const std::filesystem::path& a, const std::filesystem::path& b);
