// What one update writes and why: the section flags the update job sets, the
// user's narrowing choices, the device profile that matched, the copies of
// the device records the writers send back, and for each kind of data the
// bytes to write. Bytes point into the package unless the check rebuilt them
// (filtered voice, re-encoded gps data); rebuilt bytes belong to the plan and
// go with ZEF_UpdatePlan_release or the plan itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/device_records.h"

struct ProgramEntry;

inline constexpr std::size_t kZEF_RegionCount = 34;

// One kind of data to write.
class ZEF_PlanData {
 public:
  std::span<const std::uint8_t> bytes() const { return rebuilt_ ? owned_ : borrowed_; }
  const std::uint8_t* data() const { return bytes().data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes().size()); }
  bool empty() const { return bytes().empty(); }
  // The bytes are kept rolling-XOR scrambled (the writers tell the device).
  bool scrambled() const { return scrambled_; }
  bool rebuilt() const { return rebuilt_; }

  // Bytes that stay the package's.
  void borrow(std::span<const std::uint8_t> bytes, bool scrambled);
  // Bytes made for this plan: kept plain.
  void adopt(std::vector<std::uint8_t> bytes);
  void clear();

 private:
  std::span<const std::uint8_t> borrowed_;
  std::vector<std::uint8_t> owned_;
  bool scrambled_ = false;
  bool rebuilt_ = false;
};

struct ZEF_UpdatePlan {
  // Section flags, set by the update job; the check clears some of them.
  bool writeBoot = false;
  bool writeProgram = false;
  bool writeVoice = false;
  bool writeRadarMute = false;
  bool writeGps = false;
  bool writeTarnloCopy = false;
  bool writeDisplay = false;
  bool resetSettings = false;     // the writer erases the device's settings record
  bool writeClientBlock = false;  // nothing sets it; the check clears it without voice

  // Choices. The sound name is a display name in UTF-8, empty for none.
  std::string soundName;
  // Display names of the chosen countries; no value = no country choice.
  std::optional<std::vector<std::string>> countries;
  bool regionsChosen = false;
  std::array<std::int32_t, kZEF_RegionCount> regionMarks{};  // 1 = region chosen

  // Filled by the check.
  const ProgramEntry* profile = nullptr;
  ZEF_DeviceInfo deviceInfo;
  ZEF_ApnRecord apn;
  bool eraseInfo = false;  // the writer erases the main settings areas instead of writing them
  ZEF_PlanData boot;
  ZEF_PlanData program;
  bool programImageRead = false;
  ZEF_PlanData voice;
  ZEF_PlanData radarMute;
  ZEF_PlanData tarnloCopy;
  ZEF_PlanData display;
  ZEF_PlanData gps;

  // Set by a layout that does not fit: the end address it would need. Set by
  // every layout: the room left for gps data.
  std::uint32_t neededEnd = 0;
  std::uint32_t gpsRoom = 0;
};

// Frees the rebuilt voice and gps data (each only when rebuilt) and clears
// them; data that points into the package is left alone. A null plan does
// nothing.
void ZEF_UpdatePlan_release(ZEF_UpdatePlan* plan);
