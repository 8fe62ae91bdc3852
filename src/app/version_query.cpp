#include "app/version_query.h"

#include <string>

#include "app/brand.h"
#include "zef_common/http.h"
#include "zef_common/str.h"
#include "zef_common/stream.h"

namespace {

constexpr std::int32_t kLineCapacity = 1024;

void showFailure(ZEF_WindowLayer* window) {
  if (window)
    window->setText(ZEF_ID_ONLINE_VERSION, u"Access database failed,please updated by local file!");
}

}  // namespace

int ZEF_VersionQuery_run(ZEF_WindowLayer* window, ZEF_OnlineState* online) {
  ZEF_StreamPtr downloaded(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  if (!downloaded) {
    showFailure(window);
    return 0;
  }
  // Without an index URL nothing is fetched and the empty index fails below.
  if (const auto indexUrl = ZEF_Brand_indexUrl()) {
    ZEF_HttpOptions options;
    options.maxBody = kZEF_IndexMaxBytes;
    if (!ZEF_Http_get(indexUrl->c_str(), downloaded.get(), nullptr, nullptr, options)) {
      showFailure(window);
      return 0;
    }
  }
  ZEF_StreamPtr index(ZEF_Stream_openMemory(
      ZEF_Stream_memoryData(downloaded.get()),
      static_cast<std::uint32_t>(ZEF_Stream_size(downloaded.get())), ZEF_STREAM_READ));
  if (!index) {
    showFailure(window);
    return 0;
  }
  char line[kLineCapacity];
  ZEF_Stream_readLine(line, index.get(), kLineCapacity);
  const std::int32_t version = ZEF_Str_parseScaled(line, 1);
  if (online) online->setVersion(version);
  if (version <= 0) {
    showFailure(window);
    return 0;
  }
  // A missing second line leaves the URL empty.
  ZEF_Stream_readLine(line, index.get(), kLineCapacity);
  if (online) online->setPackageUrl(line);
  if (window) {
    window->setText(ZEF_ID_ONLINE_VERSION,
                    u"Internet vesion:" + ZEF_Str_toWide(std::to_string(version)));
    window->setEnabled(ZEF_ID_ONLY_GPS, true);
    window->setEnabled(ZEF_ID_UPDATE, true);
  }
  return 0;
}

ZEF_ThreadPtr ZEF_VersionQuery_start(ZEF_WindowLayer* window, ZEF_OnlineState* online) {
  // The query's result 0 lets the thread release itself.
  return ZEF_Thread_start(
      [window, online](ZEF_Thread*) { return ZEF_VersionQuery_run(window, online); });
}
