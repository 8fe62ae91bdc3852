// What the options every command takes (-h, -v, -q, --log-file) carry: the
// parser fills them in, the output is set up from them.
#pragma once

#include <string>

namespace zef::cli {

struct CommonSettings {
  bool help = false;
  bool verbose = false;
  bool quiet = false;
  std::string logFile;
};

}  // namespace zef::cli
