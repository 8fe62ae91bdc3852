#include "app/download.h"

#include <system_error>

#include "zef_common/dir.h"
#include "zef_common/http.h"
#include "zef_common/path.h"
#include "zef_common/zip.h"

namespace {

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

}  // namespace

std::filesystem::path ZEF_Download_folder() { return ZEF_Path_temp("kpx"); }

std::string ZEF_Download_urlExtension(std::string_view url) {
  const std::size_t dot = url.rfind('.');
  return std::string(dot == std::string_view::npos ? url : url.substr(dot + 1));
}

std::string ZEF_Download_urlExtension(const ZEF_OnlineState& online) {
  return ZEF_Download_urlExtension(online.packageUrl());
}

int ZEF_Download_toStream(ZEF_ProgressDisplay* display, const std::string& url,
                          ZEF_Stream* target) {
  ZEF_Progress_beginDownload(display);
  const int ok = ZEF_Http_get(url.c_str(), target, &ZEF_Progress_onDownload, display);
  ZEF_Progress_endDownload(display);
  return ok;
}

int ZEF_Download_package(ZEF_ProgressDisplay* display, const ZEF_OnlineState& online,
                         std::filesystem::path* packagePath) {
  const std::filesystem::path folder = ZEF_Download_folder();
  // An existing folder is fine; a missing one shows up when the file cannot be created.
  ZEF_Dir_createPath(folder / "");
  const std::filesystem::path download = folder / "download";
  const std::filesystem::path package = folder / "tmp.kpx";
  if (packagePath) *packagePath = package;

  const std::string url = online.packageUrl();
  {
    ZEF_StreamPtr file(ZEF_Stream_openFile(download, ZEF_STREAM_WRITE));
    if (!file) return ZEF_DOWNLOAD_CREATE_FAILED;
    if (!ZEF_Download_toStream(display, url, file.get())) return ZEF_DOWNLOAD_HTTP_FAILED;
    // A full disk may only show when the last buffered bytes go out.
    if (!ZEF_Stream_close(file.release())) return ZEF_DOWNLOAD_HTTP_FAILED;
  }

  if (!isArchive(ZEF_Download_urlExtension(url))) {
    // The bytes are the package itself: they become tmp.kpx, the path handed back.
    std::error_code ec;
    std::filesystem::rename(download, package, ec);
    return ec ? ZEF_DOWNLOAD_PACKAGE_FAILED : ZEF_DOWNLOAD_OK;
  }

  ZEF_StreamPtr out(ZEF_Stream_openFile(package, ZEF_STREAM_WRITE));
  if (!out) return ZEF_DOWNLOAD_PACKAGE_FAILED;
  const bool extracted = ZEF_Zip_extractPackage(
      download, out.get(), [display](int step, std::string_view name, std::uint64_t value) {
        return ZEF_Progress_onExtract(display, step, name, value);
      });
  const bool closed = ZEF_Stream_close(out.release());
  return extracted && closed ? ZEF_DOWNLOAD_OK : ZEF_DOWNLOAD_EXTRACT_FAILED;
}
