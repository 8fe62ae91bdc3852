// The province map: the picture the Province dialog paints under its boxes.
// It is cached as "privince_bg.png" in the folder "kpx" of the temporary
// folder and fetched from the update server when the cache is missing or does
// not decode. The program keeps one ZEF_ProvinceMap for its whole run:
//
//   map.init();                   at start-up: load the cache, else start the download
//   map.current();                whenever the dialog paints: the map, or null
//   ZEF_Image_draw(map.current().get(), canvas, 0, 0, width, height);
//
// The download runs on a worker thread and puts the map into the slot when it
// lands; the slot is read and written under a lock and hands out shared
// references, so a dialog painting while the map lands sees either no map or
// the whole one, and keeps its picture alive while it draws. A fetched file
// that does not decode, and a download that fails, are deleted, so the next
// run fetches again. The URL is the build's map host and path; for one run
// TARNLO_MAP_URL (or the configuration) replaces it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "image/image.h"
#include "zef_common/http.h"

inline constexpr const char* kZEF_ProvinceMapUrlVariable = "TARNLO_MAP_URL";
inline constexpr const char* kZEF_ProvinceMapFile = "privince_bg.png";

// Temporary folder + "kpx/privince_bg.png"; empty when there is no temporary folder.
std::filesystem::path ZEF_ProvinceMap_cacheFile();

// A non-empty TARNLO_MAP_URL, else "http://" + the build's map host and path.
std::string ZEF_ProvinceMap_url();

// The client's defaults with the body capped at the build's kProvinceMapMaxBytes.
ZEF_HttpOptions ZEF_ProvinceMap_httpOptions();

struct ZEF_ProvinceMapConfig {
  std::filesystem::path cacheFile;  // empty: ZEF_ProvinceMap_cacheFile()
  std::string url;                  // empty: ZEF_ProvinceMap_url()
  ZEF_HttpOptions http = ZEF_ProvinceMap_httpOptions();
};

enum class ZEF_ProvinceMapStart {
  fromCache,    // the cached file decoded; nothing is fetched
  downloading,  // the download runs (or already ran) on its own thread
  noDownload,   // no cache and no download (no temporary folder, no thread)
};

// What the object and its download thread share (province_map.cpp).
struct ZEF_ProvinceMapState;

class ZEF_ProvinceMap {
 public:
  explicit ZEF_ProvinceMap(ZEF_ProvinceMapConfig config = {});
  // Does not wait for a download: the thread keeps what it needs alive and
  // lets go of it when it ends.
  ~ZEF_ProvinceMap();
  ZEF_ProvinceMap(const ZEF_ProvinceMap&) = delete;
  ZEF_ProvinceMap& operator=(const ZEF_ProvinceMap&) = delete;

  // Loads the cached file into the slot; a cached file that does not decode
  // is deleted. Without a map, starts the download on a new thread and
  // returns at once. A download already running is not started twice.
  ZEF_ProvinceMapStart init();

  // The download itself, on the calling thread: the file is fetched beside
  // the cache file and takes its place when complete, then decoded into the
  // slot. 1 when a map was fetched and decoded; 0 otherwise, with no cache
  // file left behind.
  [[nodiscard]] int fetchMap();

  // The map, or null while there is none. Any thread.
  std::shared_ptr<const ZEF_Image> current() const;

  // True once no download runs, waiting up to timeoutMs (-1: as long as it takes).
  [[nodiscard]] bool waitForFetch(int timeoutMs) const;

  const ZEF_ProvinceMapConfig& config() const;

 private:
  std::shared_ptr<ZEF_ProvinceMapState> state_;
};
