// The package download: when the user updates without choosing a file, the
// package named by the update index is fetched into this run's own folder
// ("kpx" below it, so another Tarnlo's download never mixes with it), checked against the index's
// SHA-256 when it gives one, and, when the URL names an archive, taken out of it. The progress bar
// and caption follow the download through the progress display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/online_state.h"
#include "app/progress_display.h"
#include "zef_common/http.h"
#include "zef_common/stream.h"

// Result codes of ZEF_Download_package.
enum ZEF_DownloadResult : int {
  ZEF_DOWNLOAD_OK = 0,
  ZEF_DOWNLOAD_CREATE_FAILED = -1,  // the file "download" could not be created
  ZEF_DOWNLOAD_HTTP_FAILED = -2,
  ZEF_DOWNLOAD_PACKAGE_FAILED = -3,  // tmp.kpx could not be created
  ZEF_DOWNLOAD_EXTRACT_FAILED = -4,
  ZEF_DOWNLOAD_DIGEST_MISMATCH = -5,  // the bytes are not the package the index names
};

// What the user is shown for a failed download: its own text for a package
// that does not match the index's digest, the general one for the rest.
std::u16string_view ZEF_Download_failureText(int result);

// This run's folder + "kpx", and the two files in it.
std::filesystem::path ZEF_Download_folder();

// Moves a downloaded package out of this run's folder (which goes when the
// program ends) to the temporary folder's kpx/tmp.kpx, where it stays for the
// user; replaced whole (written beside it and renamed), so another Tarnlo
// keeping its package at the same time never leaves a mix. The kept path, or
// empty when it could not be kept (the package then stays where it was).
std::filesystem::path ZEF_Download_keep(const std::filesystem::path& package);

// Downloads the online package URL. Whatever the outcome, packagePath ends
// up naming download folder/tmp.kpx, which on success holds the package: the
// entry taken out of a rar/zip/7z download, or the downloaded bytes
// themselves for any other extension. With a digest in the index, the
// downloaded bytes must match it before anything is unpacked or written. A
// failure leaves neither the download nor a partial tmp.kpx behind.
// *failure (when given) says why a ZEF_DOWNLOAD_HTTP_FAILED one failed.
[[nodiscard]] int ZEF_Download_package(ZEF_ProgressDisplay* display, const ZEF_OnlineState& online,
                                       std::filesystem::path* packagePath,
                                       ZEF_HttpFailure* failure = nullptr);
// The same for the package an index named.
[[nodiscard]] int ZEF_Download_package(ZEF_ProgressDisplay* display,
                                       const ZEF_OnlinePackage& indexed,
                                       std::filesystem::path* packagePath,
                                       ZEF_HttpFailure* failure = nullptr);

// The largest body a download takes: what one extraction may write (a
// package or a bundle is never larger), within the 32 bits of the progress.
std::uint32_t ZEF_Download_maxBody();

// One GET into target with the download's progress display (bar, counters,
// the one-second tick), at most maxBody and never more than ZEF_Download_maxBody()
// bytes. 1 on success, 0 on failure (also for a larger body, or the
// display's stop).
// *failure (when given) says why a failed one failed.
[[nodiscard]] int ZEF_Download_toStream(ZEF_ProgressDisplay* display, const std::string& url,
                                        ZEF_Stream* target, std::uint32_t maxBody = 0xFFFFFFFFu,
                                        ZEF_HttpFailure* failure = nullptr);

// The text after the URL's last "."; the whole URL when it has none.
std::string ZEF_Download_urlExtension(std::string_view url);
std::string ZEF_Download_urlExtension(const ZEF_OnlineState& online);
