// tarnlo-manpage TEMPLATE OUTPUT: a man page from its template in packaging/,
// with the sections that come from the program's tables filled in.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/man_page.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tarnlo-manpage TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tarnlo-manpage: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string pageTemplate{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
  const ZEF_Result<std::string> page = zef::cli::fillManPage(pageTemplate);
  if (!page) {
    std::fprintf(stderr, "tarnlo-manpage: %s: %s\n", argv[1], page.error().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "tarnlo-manpage: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
