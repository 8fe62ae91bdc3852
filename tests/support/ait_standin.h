// The stand-in dashcam tool (tools/ait_standin, docs/ait-standin.md) in tests: put into a tool
// folder with its options and resource files, and its output image read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// Each field becomes one key of standin.ini, and the defaults describe a tool that shows its
// window and writes its image.
struct StandinOptions {
  bool window = true;
  int answerClick = 1;
  bool write = true;
  int idleSeconds = 10;  // without a window
};

// The stand-in as folder/DownloadTool.exe, its standin.ini, an empty CodeRes folder.
inline void installStandin(const std::filesystem::path& standinExe,
                           const std::filesystem::path& folder, const StandinOptions& options) {
  // This also makes the tool folder itself, so it has to come before the copy. Overwriting lets a
  // test install again with other options.
  std::filesystem::create_directories(folder / "CodeRes");
  std::filesystem::copy_file(standinExe, folder / "DownloadTool.exe",
                             std::filesystem::copy_options::overwrite_existing);
  // Flags are written as 1 or 0 and lines end in CR LF, so the defaults begin with Window=1,
  // AnswerClick=1, Write=1.
  const std::string ini = "[Standin]\r\nWindow=" + std::to_string(options.window ? 1 : 0) +
                          "\r\nAnswerClick=" + std::to_string(options.answerClick) +
                          "\r\nWrite=" + std::to_string(options.write ? 1 : 0) +
                          "\r\nIdleSeconds=" + std::to_string(options.idleSeconds) + "\r\n";
  writeBytes(folder / "standin.ini",
             std::span(reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size()));
}

// After parsing, bytes holds exactly size bytes. The sha256 text is copied from the file's header
// line and is not compared with the bytes here.
struct StandinFile {
  std::string name;  // below CodeRes, with backslashes
  std::size_t size = 0;
  std::string sha256;
  std::vector<std::uint8_t> bytes;
};

struct StandinImage {
  int click = 0;
  std::vector<StandinFile> files;
};

// None when the bytes are not an image of the documented form, to the last byte.
inline std::optional<StandinImage> parseStandinImage(const std::vector<std::uint8_t>& image) {
  // The text has the same offsets as the image, zero bytes included, so one position serves both.
  const std::string text(image.begin(), image.end());
  std::size_t at = 0;
  // Takes the text up to the next newline and moves past it. Without a newline it fails and leaves
  // the position alone.
  auto line = [&](std::string* out) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    *out = text.substr(at, end - at);
    at = end + 1;
    return true;
  };
  auto after = [](const std::string& l, std::string_view head, std::string* rest) {
    if (l.rfind(head, 0) != 0) return false;
    *rest = l.substr(head.size());
    return true;
  };
  std::string l, rest;
  StandinImage out;
  if (!line(&l) || l != "AIT-STANDIN-IMAGE 1") return std::nullopt;
  if (!line(&l) || !after(l, "click ", &rest)) return std::nullopt;
  out.click = std::stoi(rest);
  if (!line(&l) || !after(l, "files ", &rest)) return std::nullopt;
  const std::size_t count = std::stoul(rest);
  for (std::size_t i = 0; i < count; ++i) {
    if (!line(&l) || !after(l, "file ", &rest)) return std::nullopt;
    StandinFile file;
    // Only the first two blanks part the fields, so a name may hold blanks: "5 ab12 my file.bin"
    // gives size 5, hash ab12 and the name "my file.bin".
    const std::size_t blank1 = rest.find(' ');
    const std::size_t blank2 = rest.find(' ', blank1 + 1);
    if (blank1 == std::string::npos || blank2 == std::string::npos) return std::nullopt;
    file.size = std::stoul(rest.substr(0, blank1));
    file.sha256 = rest.substr(blank1 + 1, blank2 - blank1 - 1);
    file.name = rest.substr(blank2 + 1);
    // The content is taken by length, so newlines inside it do no harm. A size of 5 needs 6 bytes
    // left, the last being the newline that closes the content.
    if (text.size() - at < file.size + 1 || text[at + file.size] != '\n') return std::nullopt;
    file.bytes.assign(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + file.size));
    at += file.size + 1;
    out.files.push_back(std::move(file));
  }
  // Bytes after the "end" line make the whole image invalid.
  if (!line(&l) || l != "end" || at != text.size()) return std::nullopt;
  return out;
}

}  // namespace testsupport
