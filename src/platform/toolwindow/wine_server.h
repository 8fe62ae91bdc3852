// Whether Wine's server runs for a prefix, told without starting Wine. Every Windows program and
// window of a prefix lives only while that prefix's wineserver runs, and asking Wine itself would
// start one (seconds).
#pragma once

#include <filesystem>
#include <vector>

// Where the server of `prefix` listens, most likely first: Wine names its folder after the
// prefix folder's device and inode ("server-<dev>-<ino>", hex) under /tmp/.wine-<uid>; Debian's
// Wine puts that folder in a private one made in TMPDIR (else /tmp), whose name it keeps in the
// prefix's "wineserver" file. Empty when the prefix folder is missing.
std::vector<std::filesystem::path> ZEF_Wine_serverSockets(const std::filesystem::path& prefix);

// A connection to one of those sockets is taken: the server runs. A socket file left by a
// server that has ended refuses it. True too when a socket's path is too long to ask (then the
// caller looks as it would without this check).
bool ZEF_Wine_serverRunning(const std::filesystem::path& prefix);
