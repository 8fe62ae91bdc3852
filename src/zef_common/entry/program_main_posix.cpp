#include "zef_common/entry/program_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return ZEF_Program_main(std::move(args));
}
