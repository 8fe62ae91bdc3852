// Writes a starting corpus for fuzz_index_parse: indexes as the server
// publishes them, with and without a digest line, and odd version lines.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string hex(64, 'a');
  const std::string seeds[] = {
      "7\nhttp://update.tolve.example/Update/TOLV.zip\n",
      "7\r\nhttp://update.tolve.example/Update/TOLV.zip\r\nsha256=" + hex + "\r\n",
      "  +12.5abc\nhttps://127.0.0.1:8443/p.kpx\nSHA256=" + std::string(64, 'F') + "\n",
      "2147483647\nhttp://h/p\n",
      "2147483648\nhttp://h/p\n",
      "-3\nhttp://h/p\nsha256=\n",
      "9\n",
      "0000000000000000000001\nhttp://h/p\nnot a digest\nsha256=" + hex + "\n",
      std::string(3000, '7') + "\n" + std::string(1500, 'u') + "\n",
  };
  int n = 0;
  for (const std::string& s : seeds) std::ofstream(dir / ("seed_" + std::to_string(n++))) << s;
  std::printf("%d seeds in %s\n", n, dir.c_str());
  return 0;
}
