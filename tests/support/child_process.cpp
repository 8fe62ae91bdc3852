/*
 * Gives the path of the helper program, fixed at build time, and cuts a piped child's output into
 * lines over the system's readSome.
 */
#include "support/child_process.h"

namespace testsupport {

std::filesystem::path childProgram() { return TARNLO_TEST_CHILD_PATH; }

std::optional<std::string> PipedChild::readLine() {
  for (;;) {
    const std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[256];
    const std::size_t n = readSome(chunk, sizeof chunk);
    if (n == 0) return std::nullopt;
    // Whatever follows the first line end stays buffered for the next call.
    buffered_.append(chunk, n);
  }
}

}  // namespace testsupport
