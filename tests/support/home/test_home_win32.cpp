// Linked into every test program: the user's folder of the program (%LOCALAPPDATA%\Tarnlo:
// kept backups, kept packages, tools) is the build tree's for the program and the children it
// starts, set before any test runs.
#include <stdlib.h>

namespace {

const bool kTestHome = [] {
  _putenv_s("LOCALAPPDATA", TARNLO_TEST_HOME);
  return true;
}();

}  // namespace
