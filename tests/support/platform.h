// What the tests need to know of the system they run on: where expectations differ (an error
// code, a device name), and the symbolic links Windows does not give a test.
#pragma once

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
