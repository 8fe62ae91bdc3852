// Fuzzes the package manifest (the JSON that `tarnlo-cli pack` and the demo
// turn into a package): trailer fields, the client block and every section
// kind, plain and structured. A manifest is taken or refused with a reason;
// a package built from one that is taken must load. Files named in it are
// looked up in an empty folder, and inputs that name absolute paths, climb
// out with "..", or ask for more than 1 MiB anywhere are skipped: the
// manifest's author may read any file and build any size, which is not the
// parser's business.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "common/check.h"
#include "package/builder/kpx_writer.h"
#include "package/builder/manifest.h"
#include "package/locator_check.h"
#include "package/package.h"

using fuzz::check;

namespace {

using nlohmann::json;

constexpr std::uint64_t kLargest = 1u << 20;

bool tame(const json& j) {
  if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= kLargest;
  if (j.is_number_integer()) return j.get<std::int64_t>() <= static_cast<std::int64_t>(kLargest);
  if (j.is_number_float()) return j.get<double>() <= static_cast<double>(kLargest);
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    return s.empty() || (s[0] != '/' && s.find("..") == std::string::npos);
  }
  if (j.is_array() || j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      if (!key.empty() && key[0] == '/') return false;
      if (!tame(value)) return false;
    }
  }
  return true;
}

const std::filesystem::path& emptyFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnlo-fuzz-manifest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(emptyFolder(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json manifest = json::parse(data, data + size, nullptr, false);
  if (manifest.is_discarded() || !tame(manifest)) return 0;
  const auto content = ZEF_Manifest_read(manifest, emptyFolder());
  if (!content) {
    check(!content.error().empty());
    return 0;
  }
  std::string error;
  const auto bytes = ZEF_Builder_buildKpx(*content, &error);
  if (bytes.empty()) {
    check(!error.empty());
    return 0;
  }
  // What the builder writes is a package: its trailer reads and every
  // locator lies before it.
  const PackagePtr package = ZEF_Package_loadMemory(bytes);
  check(package != nullptr);
  check(package->clientBlock == content->client);
  return 0;
}
