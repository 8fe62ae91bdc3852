// UTF-8 and the UTF-16 of the Win32 calls, for the Windows sides of the
// platform library (only *_win32.cpp files include this). A malformed
// sequence either way becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::wstring ZEF_Wide_fromUtf8(std::string_view text);
std::string ZEF_Wide_toUtf8(std::wstring_view text);
// The system's message for a Win32 error code, without its line end.
std::string ZEF_Wide_errorText(unsigned long code);

// A command line that the C runtime's and CommandLineToArgvW's splitting
// turn back into exactly `argv` (argv[0] the program, a path without quotes).
std::wstring ZEF_Wide_commandLine(const std::vector<std::string>& argv);
