// Linked into every test program: the user's state and cache folders (kept
// backups, kept packages) are the build tree's for the program and the
// children it starts, set before any test runs.
#include <stdlib.h>

namespace {

const bool kTestHome = [] {
  setenv("XDG_STATE_HOME", TARNLO_TEST_HOME "/state", 1);
  setenv("XDG_CACHE_HOME", TARNLO_TEST_HOME "/cache", 1);
  return true;
}();

}  // namespace
