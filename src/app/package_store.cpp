#include "app/package_store.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "tarnlo_settings.h"
#include "zef_common/data_home.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/path.h"
#include "zef_common/sha256.h"

namespace {

namespace fs = std::filesystem;

std::string packageName(std::int32_t version) { return std::to_string(version) + ".kpx"; }
fs::path checksumFile(const fs::path& package) {
  fs::path file = package;
  file += ".sha256";
  return file;
}

// "N.kpx.sha256" -> N; 0 for any other name.
std::int32_t versionOf(const std::string& name) {
  constexpr std::string_view tail = ".kpx.sha256";
  if (!name.ends_with(tail) || name.size() == tail.size()) return 0;
  std::int32_t version = 0;
  const char* end = name.data() + name.size() - tail.size();
  const auto [at, ec] = std::from_chars(name.data(), end, version);
  if (ec != std::errc{} || at != end || version <= 0) return 0;
  // One spelling a version: "007.kpx.sha256" is no name this store writes.
  return name.substr(0, name.size() - tail.size()) == std::to_string(version) ? version : 0;
}

// The digest the checksum file gives for its package, or empty.
std::string recordedDigest(const fs::path& record, const std::string& packageFile) {
  std::ifstream in(record);
  std::string line;
  if (!std::getline(in, line) || line.size() != 64 + 2 + packageFile.size()) return {};
  if (line.compare(64, 2, "  ") != 0 || line.compare(66, std::string::npos, packageFile) != 0)
    return {};
  const std::string hex = line.substr(0, 64);
  const bool valid = std::all_of(hex.begin(), hex.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  return valid ? hex : std::string();
}

// Written under this process's own name and renamed into place.
bool putText(const fs::path& file, const std::string& text) {
  const fs::path partial = ZEF_Path_partialFor(file);
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(partial, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(partial, file, ec);
  if (ec) fs::remove(partial, ec);
  return !ec;
}

bool latestFirst(const ZEF_KeptPackage& a, const ZEF_KeptPackage& b) {
  if (a.keptAt != b.keptAt) return a.keptAt > b.keptAt;
  return a.version > b.version;
}

void removeKept(const ZEF_KeptPackage& p) {
  std::error_code ec;
  // The checksum first: a package without one no longer counts as kept.
  fs::remove(checksumFile(p.file), ec);
  fs::remove(p.file, ec);
}

}  // namespace

ZEF_PackageStoreLimits ZEF_PackageStore_limits() {
  return {zef_settings::kPackagesKept, zef_settings::kPackagesMaxBytes};
}

fs::path ZEF_PackageStore_root() {
  const fs::path cache = ZEF_Path_cacheHome();
  return cache.empty() ? cache : cache / "packages";
}

ZEF_Result<ZEF_KeptPackage> ZEF_PackageStore_keep(const fs::path& root, std::int32_t version,
                                                  const fs::path& package,
                                                  const ZEF_PackageStoreLimits& limits) {
  if (root.empty())
    return ZEF_Failure{"there is no cache folder (neither XDG_CACHE_HOME nor HOME)"};
  if (version <= 0) return ZEF_Failure{"the package has no version to be kept under"};
  if (!ZEF_Dir_createPath(root / "")) return ZEF_Failure{"cannot make " + root.string()};
  const fs::path target = root / packageName(version);
  const fs::path partial = ZEF_Path_partialFor(target);
  std::error_code ec;
  // The checksum of a package kept before under this version goes first.
  fs::remove(checksumFile(target), ec);
  const std::optional<ZEF_Sha256::Digest> digest =
      ZEF_File_copy(package, partial, &ec) ? ZEF_Sha256_ofFile(partial) : std::nullopt;
  if (digest) fs::rename(partial, target, ec);
  if (ec || !digest) {
    fs::remove(partial, ec);
    return ZEF_Failure{"cannot copy it to " + target.string()};
  }
  const std::string hex = ZEF_Sha256_hex(*digest);
  if (!putText(checksumFile(target), hex + "  " + packageName(version) + "\n")) {
    fs::remove(target, ec);
    return ZEF_Failure{"cannot write " + checksumFile(target).string()};
  }
  ZEF_PackageStore_prune(root, limits);
  auto kept = ZEF_PackageStore_find(root, version);
  if (!kept) return ZEF_Failure{"it did not stay within the cache's limits"};
  return kept;
}

std::vector<ZEF_KeptPackage> ZEF_PackageStore_list(const fs::path& root) {
  std::vector<ZEF_KeptPackage> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const std::int32_t version = versionOf(entry.path().filename().string());
    if (version == 0 || !entry.is_regular_file(ec)) continue;
    ZEF_KeptPackage p;
    p.version = version;
    p.file = root / packageName(version);
    p.sha256 = recordedDigest(entry.path(), packageName(version));
    if (p.sha256.empty() || !fs::is_regular_file(p.file, ec)) continue;
    p.size = fs::file_size(p.file, ec);
    if (ec) continue;
    p.keptAt = entry.last_write_time(ec);
    found.push_back(std::move(p));
  }
  std::sort(found.begin(), found.end(), latestFirst);
  return found;
}

bool ZEF_KeptPackage_intact(const ZEF_KeptPackage& package) {
  return ZEF_Sha256_fileMatches(package.file, package.sha256);
}

ZEF_Result<ZEF_KeptPackage> ZEF_PackageStore_find(const fs::path& root, std::int32_t version) {
  for (const ZEF_KeptPackage& p : ZEF_PackageStore_list(root)) {
    if (p.version != version) continue;
    if (!ZEF_KeptPackage_intact(p))
      return ZEF_Failure{"the kept package of version " + std::to_string(version) +
                         " no longer matches its checksum (" + p.file.string() + ")"};
    return p;
  }
  return ZEF_Failure{"no package of version " + std::to_string(version) + " is kept in " +
                     root.string()};
}

std::vector<std::int32_t> ZEF_PackageStore_prune(const fs::path& root,
                                                 const ZEF_PackageStoreLimits& limits) {
  std::vector<std::int32_t> removed;
  std::vector<ZEF_KeptPackage> kept = ZEF_PackageStore_list(root);
  const std::size_t keep = std::max<std::size_t>(limits.keep, 1);
  std::uint64_t total = 0;
  for (const ZEF_KeptPackage& p : kept) total += p.size;
  while (kept.size() > keep || (kept.size() > 1 && total > limits.maxBytes)) {
    total -= kept.back().size;
    removed.push_back(kept.back().version);
    removeKept(kept.back());
    kept.pop_back();
  }
  return removed;
}
