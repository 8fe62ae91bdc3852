// What the seed programs share: writing one seed file into the corpus folder
// named by their argument.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

class SeedWriter {
 public:
  SeedWriter(int argc, char** argv, const char* program) {
    if (argc != 2) {
      std::fprintf(stderr, "usage: %s CORPUS_DIR\n", program);
      return;
    }
    dir_ = argv[1];
    std::filesystem::create_directories(dir_);
  }
  bool usable() const { return !dir_.empty(); }

  void put(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::ofstream out(dir_ / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (out)
      ++written_;
    else
      failed_ = true;
  }
  void put(const std::string& name, std::string_view text) {
    put(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // The program's exit code, after saying what was written.
  int finish() const {
    if (!usable()) return 2;
    std::printf("wrote %d seeds to %s\n", written_, dir_.c_str());
    return failed_ ? 1 : 0;
  }

 private:
  std::filesystem::path dir_;
  int written_ = 0;
  bool failed_ = false;
};

}  // namespace fuzz
