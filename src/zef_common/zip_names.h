// Entry names of zip archives, as the extraction reads them: their text,
// and the path below a target folder that a name may become.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The name as UTF-8 with "/" between its parts. Stored bytes that are valid
// UTF-8 are kept; any others are taken as GBK (what Chinese Windows zip
// tools write), as the program reads its other 8-bit texts. "\" is a
// separator like "/".
std::string ZEF_ZipName_text(std::string_view stored);

// The relative path a name (ZEF_ZipName_text) becomes below a target
// folder; empty and "." parts are skipped. None, with the reason in *why,
// for a name that is empty, absolute, climbs with "..", or has a part that
// one of the two systems cannot hold as it is or reads as something else:
// a drive or stream (":"), the characters < > " | ? * or a control
// character, a trailing dot or blank (Windows drops them, so ".. " would
// climb), or a device name (CON, NUL, COM1, ... with any extension). The
// same archive thus unpacks the same way on Linux and on Windows.
std::optional<std::filesystem::path> ZEF_ZipName_relativePath(std::string_view text,
                                                              std::string* why = nullptr);

// The part of a name after its last "/" (with the "/" when keepSlash; the
// whole name when it has none).
std::string_view ZEF_ZipName_afterLastSlash(std::string_view text, bool keepSlash);
