/*
 * Fetches the brand's index into a memory stream, parses it and publishes the version and package
 * to the online state and the window. Failures and results both reach the window through one
 * helper, which asks whether the answer is still wanted in the same window-thread step as the
 * writes. Window and online state may each be null, and the query then skips what would go to it.
 */
#include "app/version_query.h"

#include <string>

#include "app/brand.h"
#include "app/update_index.h"
#include "zef_common/http.h"
#include "zef_common/str.h"
#include "zef_common/stream.h"

namespace {

void showFailure(ZEF_WindowLayer* window) {
  if (window)
    window->setText(ZEF_ID_ONLINE_VERSION, u"Access database failed,please updated by local file!");
}

// The answer's writes, on the window thread when there is one, and only
// while the answer is still wanted.
void apply(ZEF_WindowLayer* window, const ZEF_VersionQueryWanted& wanted,
           const std::function<void()>& writes) {
  // Captured by reference, which holds because runOnWindowThread returns only after the steps ran.
  // Asking inside the step keeps a device event from coming between the question and the writes.
  const auto guarded = [&] {
    if (!wanted || wanted()) writes();
  };
  if (window) {
    window->runOnWindowThread(guarded);
  } else {
    guarded();
  }
}

void fail(ZEF_WindowLayer* window, const ZEF_VersionQueryWanted& wanted) {
  apply(window, wanted, [window] { showFailure(window); });
}

}  // namespace

int ZEF_VersionQuery_run(ZEF_WindowLayer* window, ZEF_OnlineState* online,
                         const ZEF_VersionQueryWanted& wanted, std::stop_token stop) {
  ZEF_StreamPtr downloaded(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
  if (!downloaded) {
    fail(window, wanted);
    return 0;
  }
  // Without an index URL nothing is fetched and the empty index fails below.
  if (const auto indexUrl = ZEF_Brand_indexUrl()) {
    ZEF_HttpOptions options;
    options.maxBody = kZEF_IndexMaxBytes;
    options.stop = stop;
    ZEF_HttpFailure failure;
    // The stop is looked at before this result, so a fetch cut short by closing is not reported as
    // a failed one.
    const int fetched =
        ZEF_Http_get(indexUrl->c_str(), downloaded.get(), nullptr, nullptr, options, &failure);
    // Nobody is left to be told.
    if (stop.stop_requested()) return 0;
    if (!fetched) {
      if (online) online->setFailure("cannot be read: " + ZEF_HttpFailure_reason(failure));
      fail(window, wanted);
      return 0;
    }
  } else if (online) {
    online->setFailure("is not set for this brand");
  }
  const ZEF_UpdateIndex index =
      ZEF_UpdateIndex_parse(std::span(ZEF_Stream_memoryData(downloaded.get()),
                                      static_cast<std::size_t>(ZEF_Stream_size(downloaded.get()))));
  const std::int32_t version = index.version;
  if (online && ZEF_Brand_indexUrl()) {
    online->setFailure(version > 0 ? std::string()
                                   : "was read but names no version (line 1 holds no number "
                                     "above 0)");
  }
  // The version is stored even when it is 0 or less, but the package and the two controls are then
  // left as they were. Version 12 shows "Internet vesion:12" and enables both.
  apply(window, wanted, [&] {
    if (online) online->setVersion(version);
    if (version <= 0) {
      showFailure(window);
      return;
    }
    if (online) online->setPackage({index.packageUrl, index.packageSha256});
    if (window) {
      window->setText(ZEF_ID_ONLINE_VERSION,
                      u"Internet vesion:" + ZEF_Str_toWide(std::to_string(version)));
      window->setEnabled(ZEF_ID_ONLY_GPS, true);
      window->setEnabled(ZEF_ID_UPDATE, true);
    }
  });
  return 0;
}

// The thread's function owns its copies of wanted and stop, since this call returns while the
// query may still run.
ZEF_ThreadPtr ZEF_VersionQuery_start(ZEF_WindowLayer* window, ZEF_OnlineState* online,
                                     ZEF_VersionQueryWanted wanted, std::stop_token stop) {
  // The query's result 0 lets the thread release itself.
  return ZEF_Thread_start(
      [window, online, wanted = std::move(wanted), stop = std::move(stop)](ZEF_Thread*) {
        return ZEF_VersionQuery_run(window, online, wanted, stop);
      });
}
