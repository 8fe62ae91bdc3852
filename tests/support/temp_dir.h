// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends, and the small file helpers the tests
// use to fill it and read it back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testsupport {

// A path that also turns into its UTF-8 text, as a POSIX path turns into its own text: what a
// test hands to a command line as a std::string reads the same on Windows.
class TextPath : public std::filesystem::path {
 public:
  TextPath(std::filesystem::path p) : std::filesystem::path(std::move(p)) {}  // NOLINT
  operator std::string() const {  // NOLINT: used as text
    const std::u8string text = u8string();
    return std::string(text.begin(), text.end());
  }
};

// The whole file as text (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole file as bytes (empty when it cannot be read).
inline std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
// A vector, so that a braced list of bytes can be given.
inline void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  writeBytes(file, bytes);
}

class TempDir {
 public:
  TempDir() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = "tarnlo-test-";
      for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
      // create_directory reports false for a name that is taken.
      if (std::filesystem::create_directory(base / name, ec)) path_ = base / name;
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  TextPath operator/(const std::string& name) const { return path_ / name; }
  TextPath operator/(const char* name) const { return path_ / name; }
  TextPath operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Writes `name` (folders below this one made as needed) and returns its path.
  TextPath put(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    writeBytes(file, bytes);
    return file;
  }
  TextPath put(const std::string& name, std::string_view text) const {
    return put(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
