#include "zef_common/zip_names.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "zef_common/str.h"
#include "zef_common/text_codec.h"

namespace fs = std::filesystem;

namespace {

// Valid UTF-8 survives the way to UTF-16 and back unchanged; a malformed
// sequence comes back as U+FFFD.
bool isUtf8(std::string_view text) { return ZEF_Str_toNarrow(ZEF_Str_toWide(text)) == text; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// CON, NUL and the rest name devices in every folder of Windows, with any
// extension and blanks before it.
bool isDeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string name = lower(base);
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn",    "aux",
                                                             "nul", "conin$", "conout$"};
  if (std::find(kPlain.begin(), kPlain.end(), name) != kPlain.end()) return true;
  return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
         name[3] >= '0' && name[3] <= '9';
}

// Why a part cannot be a file or folder name on both systems; null when it can.
const char* partProblem(std::string_view part) {
  if (part == "..") return "climbs out of the target folder";
  for (const char c : part) {
    if (c == ':') return "names a drive or a stream";
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>\"|?*").find(c) != std::string_view::npos)
      return "has a character Windows does not take in a file name";
  }
  if (part.back() == '.' || part.back() == ' ')
    return "ends in a dot or a blank, which Windows drops";
  if (isDeviceName(part)) return "is the name of a Windows device";
  return nullptr;
}

fs::path fromUtf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace

std::string ZEF_ZipName_text(std::string_view stored) {
  std::string text = isUtf8(stored) ? std::string(stored) : ZEF_Text_gbkToUtf8(stored);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::optional<fs::path> ZEF_ZipName_relativePath(std::string_view text, std::string* why) {
  const auto refuse = [&](const char* reason) -> std::optional<fs::path> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (text.empty()) return refuse("is empty");
  if (text.front() == '/') return refuse("is absolute");
  if (text.find('\0') != std::string_view::npos) return refuse("holds a zero byte");
  fs::path relative;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (const char* problem = partProblem(part)) return refuse(problem);
      relative /= fromUtf8(part);
    }
    start = end + 1;
  }
  return relative;
}

std::string_view ZEF_ZipName_afterLastSlash(std::string_view text, bool keepSlash) {
  const std::size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return text;
  return text.substr(keepSlash ? slash : slash + 1);
}
