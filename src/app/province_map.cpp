#include "app/province_map.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "app/download.h"
#include "tarnlo_settings.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/input_file.h"
#include "zef_common/log.h"
#include "zef_common/path.h"
#include "zef_common/stream.h"
#include "zef_common/thread.h"

// Shared by the object and its download thread, so either may end first.
struct ZEF_ProvinceMapState {
  ZEF_ProvinceMapConfig config;

  mutable std::mutex slotLock;
  std::shared_ptr<const ZEF_Image> slot;

  std::mutex fetchLock;  // one download at a time: they share the partial file

  mutable std::mutex runningLock;
  mutable std::condition_variable runningChanged;
  bool running = false;
};

namespace {

using State = ZEF_ProvinceMapState;

std::shared_ptr<const ZEF_Image> share(ZEF_Image* image) {
  if (!image) return nullptr;
  return std::shared_ptr<const ZEF_Image>(image, ZEF_ImageRelease{});
}

void store(State& s, std::shared_ptr<const ZEF_Image> image) {
  std::lock_guard guard(s.slotLock);
  s.slot = std::move(image);
}

bool loadCache(State& s) {
  const std::filesystem::path& cache = s.config.cacheFile;
  if (cache.empty()) return false;
  // Judged before anything opens it: a FIFO (or a device) in its place
  // would hold the start-up in the open. It cannot be a map, so it goes the
  // way of a map that does not decode, and the map is fetched again.
  switch (ZEF_Input_problem(cache)) {
    case ZEF_InputProblem::none:
      break;
    case ZEF_InputProblem::fifo:
    case ZEF_InputProblem::device:
    case ZEF_InputProblem::socket:
      ZEF_File_delete(cache);
      ZEF_LOG("the cached province map is not a plain file; deleted");
      return false;
    default:
      return false;
  }
  auto image = share(ZEF_Image_load(cache));
  if (!image) {
    ZEF_File_delete(cache);
    ZEF_LOG("the cached province map does not decode; deleted");
    return false;
  }
  store(s, std::move(image));
  return true;
}

int fetch(State& s) {
  std::lock_guard fetchGuard(s.fetchLock);
  const std::filesystem::path& cache = s.config.cacheFile;
  if (cache.empty()) return 0;
  // An existing folder is fine; a missing one shows when the file cannot be created.
  ZEF_Dir_createPath(cache);
  // Fetched beside the cache under this process's own name and renamed when
  // whole: no reader finds half a map, and another Tarnlo fetching at the
  // same time writes into a file of its own.
  const std::filesystem::path partial = ZEF_Path_partialFor(cache);
  const char* url = s.config.url.c_str();
  ZEF_StreamPtr file(ZEF_Stream_openFile(partial, ZEF_STREAM_WRITE));
  if (!file || !file->handle) {
    ZEF_LOG("the province map cannot be stored in %s", partial.string().c_str());
    return 0;
  }
  int got = ZEF_Http_get(url, file.get(), nullptr, nullptr, s.config.http);
  if (!ZEF_Stream_close(file.release())) got = 0;
  std::error_code ec;
  if (got == 1) std::filesystem::rename(partial, cache, ec);
  if (got != 1 || ec) {
    ZEF_File_delete(partial);
    ZEF_LOG("the province map could not be downloaded from %s", url);
    return 0;
  }
  auto image = share(ZEF_Image_load(cache));
  if (!image) {
    // Deleted, so that the next run fetches it again.
    ZEF_File_delete(cache);
    ZEF_LOG("the province map from %s does not decode; deleted", url);
    return 0;
  }
  store(s, std::move(image));
  return 1;
}

// Claims the one download; false when one runs already.
bool claimDownload(State& s) {
  std::lock_guard guard(s.runningLock);
  if (s.running) return false;
  s.running = true;
  return true;
}

void endDownload(State& s) {
  {
    std::lock_guard guard(s.runningLock);
    s.running = false;
  }
  s.runningChanged.notify_all();
}

}  // namespace

ZEF_HttpOptions ZEF_ProvinceMap_httpOptions() {
  ZEF_HttpOptions options;
  options.maxBody = zef_settings::kProvinceMapMaxBytes;
  return options;
}

std::filesystem::path ZEF_ProvinceMap_cacheFile() {
  // Shared by every run (not in the run's own folder): the map rarely changes.
  const std::filesystem::path folder = ZEF_Path_temp("kpx");
  return folder.empty() ? folder : folder / kZEF_ProvinceMapFile;
}

std::string ZEF_ProvinceMap_url() {
  if (const char* fromEnvironment = std::getenv(kZEF_ProvinceMapUrlVariable);
      fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  return "http://" + std::string(zef_settings::kProvinceMapHost) +
         std::string(zef_settings::kProvinceMapPath);
}

ZEF_ProvinceMap::ZEF_ProvinceMap(ZEF_ProvinceMapConfig config)
    : state_(std::make_shared<ZEF_ProvinceMapState>()) {
  if (config.cacheFile.empty()) config.cacheFile = ZEF_ProvinceMap_cacheFile();
  if (config.url.empty()) config.url = ZEF_ProvinceMap_url();
  state_->config = std::move(config);
}

ZEF_ProvinceMap::~ZEF_ProvinceMap() = default;

const ZEF_ProvinceMapConfig& ZEF_ProvinceMap::config() const { return state_->config; }

ZEF_ProvinceMapStart ZEF_ProvinceMap::init() {
  ZEF_ProvinceMapState& s = *state_;
  if (!waitForFetch(0)) return ZEF_ProvinceMapStart::downloading;
  if (loadCache(s)) return ZEF_ProvinceMapStart::fromCache;
  if (s.config.cacheFile.empty()) return ZEF_ProvinceMapStart::noDownload;
  if (!claimDownload(s)) return ZEF_ProvinceMapStart::downloading;
  std::shared_ptr<ZEF_ProvinceMapState> shared = state_;
  const ZEF_ThreadPtr thread = ZEF_Thread_start([shared](ZEF_Thread*) {
    fetch(*shared);
    endDownload(*shared);
    return ZEF_THREAD_SELF_RELEASE;
  });
  if (!thread) {
    endDownload(s);
    ZEF_LOG("the province map download could not be started");
    return ZEF_ProvinceMapStart::noDownload;
  }
  return ZEF_ProvinceMapStart::downloading;
}

int ZEF_ProvinceMap::fetchMap() { return fetch(*state_); }

std::shared_ptr<const ZEF_Image> ZEF_ProvinceMap::current() const {
  std::lock_guard guard(state_->slotLock);
  return state_->slot;
}

bool ZEF_ProvinceMap::waitForFetch(int timeoutMs) const {
  ZEF_ProvinceMapState& s = *state_;
  std::unique_lock lock(s.runningLock);
  const auto idle = [&] { return !s.running; };
  if (timeoutMs < 0) {
    s.runningChanged.wait(lock, idle);
    return true;
  }
  return s.runningChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}
