// Folder trees: creating the folders along a path, walking a folder's files,
// deleting a tree. None of them changes the process's current folder, and
// none follows a symbolic link to a folder, so none can leave the tree.
#pragma once

#include <filesystem>
#include <functional>

// Creates every missing folder along path up to its last separator; the part
// after it (normally a file name) is not created, so a path ending in "/"
// creates its last folder too. True when all those folders exist afterwards.
bool ZEF_Dir_createPath(const std::filesystem::path& path);

// Returns nonzero to stop the walk.
using ZEF_FileVisitor = std::function<int(const std::filesystem::path& file)>;

// Calls visit for each plain file (or link to one) in folder and, with
// recurse, in its subfolders. Returns the number of files visited (the one that stopped the
// walk included), or -1 when folder or one of its subfolders cannot be listed.
int ZEF_Dir_forEachFile(const std::filesystem::path& folder, const ZEF_FileVisitor& visit,
                        bool recurse);

// Deletes every file and folder below folder, and folder itself, going on
// past what cannot be deleted. A symbolic link is removed, never followed
// (also when folder itself is one). True when nothing is left.
bool ZEF_Dir_deleteTree(const std::filesystem::path& folder);
