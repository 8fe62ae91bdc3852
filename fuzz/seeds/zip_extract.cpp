// Writes a starting corpus for fuzz_zip_extract: small archives of every
// kind the extraction meets (stored and deflated entries, folders, names
// that climb, a bomb over the fuzzer's bound, one that understates its size,
// a corrupt CRC).
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_bomb.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  std::string data;
  bool stored = false;
};

bool writeZip(const fs::path& path, const std::vector<Entry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     e.stored ? 0 : Z_DEFLATED,
                                     e.stored ? 0 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok &&
         (e.data.empty() ||
          zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string text(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  int n = 0;
  const auto next = [&] { return dir / ("seed_" + std::to_string(n++) + ".zip"); };
  writeZip(next(), {{"a.kpx", text(300)}});
  writeZip(next(), {{"a.kpx", text(300), true}});
  writeZip(next(), {{"readme.txt", "r"}, {"sub/", ""}, {"sub/a.kpx", text(2000)}, {"e.kpx", ""}});
  writeZip(next(), {{"ok.txt", "ok"}, {"../climb.txt", "x"}});
  writeZip(next(), {{"dir\\win.txt", "w"}, {"/abs.txt", "a"}});
  testsupport::writeZipBomb(next(), "a.kpx", 2);
  testsupport::writeZipBomb(next(), "a.kpx", 2, 100u, {{"first.txt", "f"}});
  // A stored entry with one byte spoiled: its CRC no longer matches.
  {
    testsupport::TempDir scratch;
    const fs::path spoiled = scratch / "spoiled.zip";
    writeZip(spoiled, {{"a.kpx", "PAYLOAD-" + text(400), true}});
    std::string bytes = testsupport::slurp(spoiled);
    const std::size_t at = bytes.find("PAYLOAD-");
    if (at != std::string::npos) bytes[at + 50] ^= 0x20;
    std::ofstream(next(), std::ios::binary) << bytes;
  }
  std::printf("%d seeds in %s\n", n, dir.c_str());
  return 0;
}
