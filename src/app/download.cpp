/*
 * Fetches an update package into the run folder and leaves it there as tmp.kpx, whether it came
 * bare or inside an archive. The body first goes to a file named "download", is compared with the
 * index's SHA-256 if there is one, and is then renamed or unpacked, depending on the URL's
 * extension. Each stage that fails has its own result code and removes what it wrote.
 * ZEF_Download_keep moves a finished package to the temporary folder.
 */
#include "app/download.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "tarnlo_settings.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/http.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/sha256.h"
#include "zef_common/zip.h"

namespace {

// Folds ASCII letters only, independent of the locale: "ZIP" equals "zip".
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isArchive(std::string_view extension) {
  return equalsNoCase(extension, "rar") || equalsNoCase(extension, "zip") ||
         equalsNoCase(extension, "7z");
}

void removeFile(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

}  // namespace

std::u16string_view ZEF_Download_failureText(int result) {
  if (result == ZEF_DOWNLOAD_DIGEST_MISMATCH)
    return u"Error! The downloaded package does not match its checksum, please update by local "
           u"file!";
  return u"Error! Please update by local file!";
}

std::filesystem::path ZEF_Download_folder() { return ZEF_Path_run("kpx"); }

std::filesystem::path ZEF_Download_keep(const std::filesystem::path& package) {
  const std::filesystem::path folder = ZEF_Path_temp("kpx");
  // An empty result means the package was not kept; here it also stays where it was.
  if (folder.empty()) return {};
  ZEF_Dir_createPath(folder / "");
  const std::filesystem::path kept = folder / "tmp.kpx";
  std::error_code ec;
  std::filesystem::rename(package, kept, ec);
  if (!ec) return kept;
  // Another file system: a copy of our own beside it, then the rename.
  const std::filesystem::path partial = ZEF_Path_partialFor(kept);
  ec.clear();
  // Copying under the partial name first means that tmp.kpx never holds half a copy. The source is
  // deleted only after the rename has worked.
  if (ZEF_File_copy(package, partial, &ec)) std::filesystem::rename(partial, kept, ec);
  if (ec) {
    removeFile(partial);
    return {};
  }
  removeFile(package);
  return kept;
}

std::string ZEF_Download_urlExtension(std::string_view url) {
  const std::size_t dot = url.rfind('.');
  return std::string(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

std::string ZEF_Download_urlExtension(const ZEF_OnlineState& online) {
  return ZEF_Download_urlExtension(online.packageUrl());
}

std::uint32_t ZEF_Download_maxBody() {
  // Clamping comes before the cast: a limit of 6 GiB becomes 0xFFFFFFFF, where a bare cast would
  // wrap it to 2 GiB.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(zef_settings::kUnpackMaxBytes, 0xFFFFFFFFu));
}

int ZEF_Download_toStream(ZEF_ProgressDisplay* display, const std::string& url, ZEF_Stream* target,
                          std::uint32_t maxBody, ZEF_HttpFailure* failure) {
  ZEF_HttpOptions options;
  // A caller can lower the limit but not raise it above the build's own.
  options.maxBody = std::min(maxBody, ZEF_Download_maxBody());
  if (display) options.stop = display->stop;
  ZEF_Progress_beginDownload(display);
  const int ok =
      ZEF_Http_get(url.c_str(), target, &ZEF_Progress_onDownload, display, options, failure);
  // Runs after failures too, so each begun download is ended on the display.
  ZEF_Progress_endDownload(display);
  return ok;
}

int ZEF_Download_package(ZEF_ProgressDisplay* display, const ZEF_OnlineState& online,
                         std::filesystem::path* packagePath, ZEF_HttpFailure* failure) {
  return ZEF_Download_package(display, online.package(), packagePath, failure);
}

int ZEF_Download_package(ZEF_ProgressDisplay* display, const ZEF_OnlinePackage& indexed,
                         std::filesystem::path* packagePath, ZEF_HttpFailure* failure) {
  const std::filesystem::path folder = ZEF_Download_folder();
  // An existing folder is fine; a missing one shows up when the file cannot be created.
  ZEF_Dir_createPath(folder / "");
  const std::filesystem::path download = folder / "download";
  const std::filesystem::path package = folder / "tmp.kpx";
  // Set before anything is fetched, so the path alone does not mean that a package exists; the
  // result code does.
  if (packagePath) *packagePath = package;

  const std::string& url = indexed.url;
  {
    ZEF_StreamPtr file(ZEF_Stream_openFile(download, ZEF_STREAM_WRITE));
    if (!file) return ZEF_DOWNLOAD_CREATE_FAILED;
    // A full disk may only show when the last buffered bytes go out.
    ZEF_HttpFailure why;
    const bool fetched = ZEF_Download_toStream(display, url, file.get(), 0xFFFFFFFFu, &why);
    // Closed by hand because the result counts; release() keeps the smart pointer from closing the
    // stream again.
    const bool closed = ZEF_Stream_close(file.release());
    if (!closed || !fetched) {
      // The transfer itself worked, so why holds no reason yet. If the transfer failed, its own
      // reason is kept.
      if (fetched) why.error = ZEF_HttpError::notWritten;
      if (failure) *failure = std::move(why);
      removeFile(download);
      return ZEF_DOWNLOAD_HTTP_FAILED;
    }
  }
  // The digest covers the bytes as downloaded, so for an archive it is compared before unpacking.
  // Without a digest in the index this step is skipped.
  if (indexed.sha256 && !ZEF_Sha256_fileMatches(download, *indexed.sha256)) {
    ZEF_LOG("the package from %s does not match the index's sha256=%s; deleted", url.c_str(),
            indexed.sha256->c_str());
    removeFile(download);
    return ZEF_DOWNLOAD_DIGEST_MISMATCH;
  }

  if (!isArchive(ZEF_Download_urlExtension(url))) {
    // The bytes are the package itself: they become tmp.kpx, the path handed back.
    std::error_code ec;
    std::filesystem::rename(download, package, ec);
    if (!ec) return ZEF_DOWNLOAD_OK;
    removeFile(download);
    return ZEF_DOWNLOAD_PACKAGE_FAILED;
  }

  ZEF_StreamPtr out(ZEF_Stream_openFile(package, ZEF_STREAM_WRITE));
  if (!out) {
    removeFile(download);
    return ZEF_DOWNLOAD_PACKAGE_FAILED;
  }
  const bool extracted = ZEF_Zip_extractPackage(
      download, out.get(), [display](int step, std::string_view name, std::uint64_t value) {
        return ZEF_Progress_onExtract(display, step, name, value);
      });
  const bool closed = ZEF_Stream_close(out.release());
  // Both are needed: the extraction may succeed while the last buffered bytes fail to reach the
  // disk.
  if (extracted && closed) return ZEF_DOWNLOAD_OK;
  // Too big, short, a bad CRC or a full disk: nothing of it stays.
  removeFile(package);
  removeFile(download);
  return ZEF_DOWNLOAD_EXTRACT_FAILED;
}
