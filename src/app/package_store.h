// The packages fetched through the online index, kept by version in the
// user's cache folder (ZEF_Path_cacheHome()/packages) so that an update can
// go back to one without a download: VERSION.kpx with its checksum beside it
// in VERSION.kpx.sha256 (the form sha256sum -c reads), the newest few within
// a size bound. A package counts as kept once its checksum file is there,
// and is used only while its bytes still match it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zef_common/result.h"

struct ZEF_PackageStoreLimits {
  std::size_t keep;
  std::uint64_t maxBytes;
};

// The build's limits (TARNLO_PACKAGES_KEPT, TARNLO_PACKAGES_MAX_BYTES).
ZEF_PackageStoreLimits ZEF_PackageStore_limits();

struct ZEF_KeptPackage {
  std::int32_t version = 0;
  std::filesystem::path file;
  std::uint64_t size = 0;
  std::string sha256;  // as its checksum file says, 64 lowercase hex characters
  std::filesystem::file_time_type keptAt{};
};

// ZEF_Path_cacheHome()/packages; empty when there is no cache folder.
std::filesystem::path ZEF_PackageStore_root();

// Copies the package into the folder as the given version (replacing one
// kept before under it), its checksum beside it, then prunes. The kept
// package, or why it could not be kept (the source stays as it was).
[[nodiscard]] ZEF_Result<ZEF_KeptPackage> ZEF_PackageStore_keep(
    const std::filesystem::path& root, std::int32_t version, const std::filesystem::path& package,
    const ZEF_PackageStoreLimits& limits);

// The kept packages, the latest kept first.
std::vector<ZEF_KeptPackage> ZEF_PackageStore_list(const std::filesystem::path& root);

// The kept package of that version whose bytes still match its checksum, or
// why there is none.
[[nodiscard]] ZEF_Result<ZEF_KeptPackage> ZEF_PackageStore_find(const std::filesystem::path& root,
                                                                std::int32_t version);

// Whether the package's bytes match its checksum file.
[[nodiscard]] bool ZEF_KeptPackage_intact(const ZEF_KeptPackage& package);

// All but the latest `keep` removed, then the oldest while they take more
// than maxBytes (the latest always stays). The versions removed.
std::vector<std::int32_t> ZEF_PackageStore_prune(const std::filesystem::path& root,
                                                 const ZEF_PackageStoreLimits& limits);
