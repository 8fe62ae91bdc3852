/*
 * Translates a path of this machine into the form that a Windows program in a given prefix
 * understands. It reads the drive links of the prefix, makes their targets absolute, and picks the
 * drive whose target is the deepest folder holding the path. Folders are compared name by name,
 * without following links inside the path.
 */
#include "platform/toolwindow/wine_prefix.h"

#include <system_error>

#include "zef_common/str.h"

namespace {

std::filesystem::path absoluteNormal(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

// The part of `path` below `base`, or none when `path` is not inside it.
bool below(const std::filesystem::path& path, const std::filesystem::path& base,
           std::filesystem::path* rest) {
  // Comparing whole names keeps "/data/ab" from counting as inside "/data/a".
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // the empty name after a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  *rest = std::filesystem::path();
  for (; p != path.end(); ++p) *rest /= *p;
  return true;
}

std::u16string driveForm(char letter, const std::filesystem::path& rest) {
  std::u16string out;
  out.push_back(static_cast<char16_t>(letter));
  out += u":\\";
  bool first = true;
  for (const std::filesystem::path& name : rest) {
    if (name.empty()) continue;
    if (!first) out.push_back(u'\\');
    out += ZEF_Str_toWide(name.string());
    first = false;
  }
  return out;
}

}  // namespace

std::u16string ZEF_Wine_windowsPath(const std::filesystem::path& prefix,
                                    const std::filesystem::path& path) {
  const std::filesystem::path target = absoluteNormal(path);
  char bestLetter = 0;
  std::size_t bestDepth = 0;
  std::filesystem::path bestRest;
  std::error_code error;
  const std::filesystem::path devices = prefix / "dosdevices";
  if (!prefix.empty() && std::filesystem::is_directory(devices, error)) {
    for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
      const std::string name = entry.path().filename().string();
      // Takes "a:" to "z:" only; longer names such as "c::" are passed over.
      if (name.size() != 2 || name[1] != ':' || name[0] < 'a' || name[0] > 'z') continue;
      std::error_code linkError;
      std::filesystem::path link = std::filesystem::read_symlink(entry.path(), linkError);
      if (linkError) continue;
      // A relative target counts from the folder the link is in: "../drive_c" ends up as the
      // prefix's own drive_c.
      if (link.is_relative()) link = devices / link;
      link = absoluteNormal(link);
      std::filesystem::path rest;
      const auto depth = static_cast<std::size_t>(std::distance(link.begin(), link.end()));
      // Depth counts path elements: a link to "/" has 1 and one to "/srv/p/drive_c" has 4, so the
      // second wins for a file inside it. At equal depth the drive listed first stays.
      if (below(target, link, &rest) && (bestLetter == 0 || depth > bestDepth)) {
        bestLetter = static_cast<char>(name[0] - 'a' + 'A');
        bestDepth = depth;
        bestRest = rest;
      }
    }
  }
  if (bestLetter == 0) {
    // The root holds every absolute path, so this leaves the names after "/" in bestRest.
    below(target, target.root_path(), &bestRest);
    bestLetter = 'Z';
  }
  return driveForm(bestLetter, bestRest);
}
