// What the tests need to know of the system they run on: where expectations differ (an error
// code, a device name), and the symbolic links Windows does not give a test.
#pragma once

#include <cstddef>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace testsupport {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The device that reads as empty ("/dev/null", "NUL").
inline std::string nullDevice() { return kWindows ? "NUL" : "/dev/null"; }

// The variable that places the program's cache folder (kept packages), and the name of the
// program's folder in it: $XDG_CACHE_HOME/tarnlo, or %LOCALAPPDATA%\Tarnlo.
inline constexpr const char* kCacheHomeVariable = kWindows ? "LOCALAPPDATA" : "XDG_CACHE_HOME";
// Likewise its data folder (tools): $XDG_DATA_HOME/tarnlo, or %LOCALAPPDATA%\Tarnlo.
inline constexpr const char* kDataHomeVariable = kWindows ? "LOCALAPPDATA" : "XDG_DATA_HOME";
// Likewise its state folder (backups): $XDG_STATE_HOME/tarnlo, or %LOCALAPPDATA%\Tarnlo.
inline constexpr const char* kStateHomeVariable = kWindows ? "LOCALAPPDATA" : "XDG_STATE_HOME";
// An absolute folder to set those variables to (Windows takes no path without a drive there).
inline std::string absoluteFolder(const std::string& name) {
  return (kWindows ? "C:/" : "/") + name;
}
inline constexpr const char* kHomeFolderName = kWindows ? "Tarnlo" : "tarnlo";

// `text` with Windows line ends (CR LF, what a program writes in text mode there) as Linux's
// (LF), so that tests compare one text; unchanged elsewhere.
inline std::string unixLineEnds(const std::string& text) {
  if (!kWindows) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// This user's id where the system numbers users so (0 on Windows).
inline long userId() {
#if defined(_WIN32)
  return 0;
#else
  return static_cast<long>(::geteuid());
#endif
}

}  // namespace testsupport

// A test of symbolic links: mingw's std::filesystem makes none on Windows.
#define TARNLO_SKIP_WITHOUT_SYMLINKS()                                                     \
  do {                                                                                     \
    if (::testsupport::kWindows)                                                           \
      GTEST_SKIP() << "symbolic links: std::filesystem makes none on Windows (mingw-w64)"; \
  } while (false)
