// The main() of the Win32 test programs: GoogleTest's, which also writes the
// result to TARNLO_RESULT_FILE when that names a file. A program run in a Wine
// desktop of its own (desktop/run_desktop.sh) is started by Wine's desktop
// program, which does not hand on its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/win32_driver.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (const char* file = std::getenv("TARNLO_RESULT_FILE"); file != nullptr && *file != '\0') {
    std::ofstream(win32test::hostPath(file)) << result << "\n";
  }
  return result;
}
