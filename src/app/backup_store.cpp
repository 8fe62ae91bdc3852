/*
 * Gives each device a folder of backup files, finds free names in it, lists what it holds and
 * thins it out. The path runs from a backup header to a device name, to a folder, to a new file;
 * reading back goes the other way, through the headers of the files found. Nothing is remembered
 * between calls, so each one looks at the disk afresh. Pruning depends on the listing's
 * newest-first order, as it takes files from the back.
 */
#include "app/backup_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "tarnlo_settings.h"
#include "zef_common/data_home.h"
#include "zef_common/date.h"

namespace {

constexpr std::string_view kExtension = ".tbk";

// The codes come from a device and end up in a folder name, so a '/' or '.' in them must not reach
// the path.
char safe(char c) {
  const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
  return plain ? c : '_';
}

// Up to four characters of a little-endian code, ended by a zero byte.
std::string codeText(const std::uint8_t* bytes) {
  std::string text;
  for (int i = 0; i < 4 && bytes[i] != 0; ++i) text.push_back(safe(static_cast<char>(bytes[i])));
  return text;
}

// The n of a name "YYYYMMDD-HHMMSS-n.tbk" that ZEF_BackupStore_newFile gave
// a second backup of the same second; 1 without it.
unsigned sameSecondNumber(const std::filesystem::path& file) {
  const std::string stem = file.stem().string();
  constexpr std::size_t kStem = 15;  // YYYYMMDD-HHMMSS
  // The suffix needs at least one digit after its '-', so anything up to 16 characters is a first
  // backup. "20240102-030405-12" goes on and gives 12.
  if (stem.size() <= kStem + 1 || stem[kStem] != '-') return 1;
  unsigned n = 0;
  for (std::size_t i = kStem + 1; i < stem.size(); ++i) {
    // The bound is tested before multiplying, so n never passes 1000009 and cannot overflow. A
    // suffix that is not a plain number counts as 1.
    if (stem[i] < '0' || stem[i] > '9' || n > 100000) return 1;
    n = n * 10 + static_cast<unsigned>(stem[i] - '0');
  }
  return n;
}

// The suffixes are compared as numbers because text order would put "-2" above "-10" and prune the
// wrong one. The file name comes last and only settles what is still equal.
bool newerFirst(const ZEF_StoredBackup& a, const ZEF_StoredBackup& b) {
  if (a.header.createdAt != b.header.createdAt) return a.header.createdAt > b.header.createdAt;
  const unsigned na = sameSecondNumber(a.file);
  const unsigned nb = sameSecondNumber(b.file);
  if (na != nb) return na > nb;
  return a.file.filename() > b.file.filename();
}

void removeFile(const std::filesystem::path& file, std::vector<std::filesystem::path>& removed) {
  std::error_code ec;
  // A file that is already gone or cannot be removed is left out of the list, without an error to
  // the caller.
  if (std::filesystem::remove(file, ec)) removed.push_back(file);
}

// A write's partial file (NAME.PID.part) whose writer stopped long ago.
bool staleParts(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  // The extension must appear in the name too, so another program's .part files stay.
  if (!name.ends_with(".part") || name.find(kExtension) == std::string::npos) return false;
  std::error_code ec;
  const auto written = entry.last_write_time(ec);
  // Without a readable time the file counts as fresh: it may belong to a write still under way.
  if (ec) return false;
  return std::filesystem::file_time_type::clock::now() - written > std::chrono::hours(24);
}

}  // namespace

ZEF_BackupStoreLimits ZEF_BackupStore_limits() {
  return {zef_settings::kBackupsKept, zef_settings::kBackupsMaxBytes};
}

std::filesystem::path ZEF_BackupStore_root() {
  const std::filesystem::path state = ZEF_Path_stateHome();
  // An empty state folder is passed on as it is; joined with "backups" it would become a relative
  // path in the current directory.
  return state.empty() ? state : state / "backups";
}

std::string ZEF_BackupStore_deviceName(const ZEF_BackupHeader& header) {
  std::uint8_t model[4];
  // The low byte comes first: 0x37315152 gives 'R', 'Q', '1', '7'.
  for (int i = 0; i < 4; ++i) model[i] = static_cast<std::uint8_t>(header.model >> (8 * i));
  std::string name = header.model == 0 ? "blank" : codeText(model);
  // A model other than 0 still gives no text when its lowest byte is zero.
  if (name.empty()) name = "blank";
  name += '-';
  if (!header.clientId) return name + "none";
  const auto& id = *header.clientId;
  // A blank client area gets this build's brand at the device's next
  // connection: its backups belong with the ones taken after that.
  const bool blank = std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b == 0xFF; });
  std::string brand;
  if (blank) {
    for (char c : zef_settings::kBrandCode) brand.push_back(safe(c));
  } else {
    brand = codeText(id.data());
  }
  return name + (brand.empty() ? "blank" : brand);
}

std::filesystem::path ZEF_BackupStore_folder(const std::filesystem::path& root,
                                             const ZEF_BackupHeader& header) {
  return root / ZEF_BackupStore_deviceName(header);
}

std::filesystem::path ZEF_BackupStore_newFile(const std::filesystem::path& folder,
                                              std::uint64_t createdAt) {
  ZEF_DateTime d;
  // The date conversion takes 32 bits, so a later time is held at the largest value instead of
  // wrapping round to an early date.
  ZEF_Date_fromSeconds(static_cast<std::uint32_t>(std::min<std::uint64_t>(createdAt, 0xFFFFFFFFu)),
                       &d);
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04u%02u%02u-%02u%02u%02u", d.year, d.month, d.day, d.hour,
                d.minute, d.second);
  for (int n = 1;; ++n) {
    const std::string name = std::string(stem) +
                             (n == 1 ? std::string() : "-" + std::to_string(n)) +
                             std::string(kExtension);
    std::error_code ec;
    // The name is not reserved, only found free at this moment. A folder that does not exist yet
    // gives the plain name.
    if (!std::filesystem::exists(folder / name, ec) && !ec) return folder / name;
  }
}

std::vector<ZEF_StoredBackup> ZEF_BackupStore_list(const std::filesystem::path& folder) {
  std::vector<ZEF_StoredBackup> found;
  std::error_code ec;
  // A folder that is missing or cannot be opened gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != kExtension || !entry.is_regular_file(ec)) continue;
    auto header = ZEF_Backup_readHeader(entry.path());
    if (!header) continue;
    ZEF_StoredBackup backup;
    backup.file = entry.path();
    backup.size = entry.file_size(ec);
    if (ec) continue;
    backup.header = *header;
    found.push_back(std::move(backup));
  }
  std::sort(found.begin(), found.end(), newerFirst);
  return found;
}

std::vector<std::filesystem::path> ZEF_BackupStore_prune(const std::filesystem::path& folder,
                                                         const ZEF_BackupStoreLimits& limits) {
  std::vector<std::filesystem::path> removed;
  std::vector<ZEF_StoredBackup> kept = ZEF_BackupStore_list(folder);
  // A limit of 0 still keeps one backup.
  const std::size_t keep = std::max<std::size_t>(limits.keep, 1);
  while (kept.size() > keep) {
    removeFile(kept.back().file, removed);
    // Dropped from the list even if the removal failed, so that the loop ends.
    kept.pop_back();
  }
  std::uint64_t total = 0;
  for (const ZEF_StoredBackup& b : kept) total += b.size;
  // With three files of 40 bytes and a limit of 100, the total of 120 costs the oldest one and 80
  // remain.
  while (kept.size() > 1 && total > limits.maxBytes) {
    total -= kept.back().size;
    removeFile(kept.back().file, removed);
    kept.pop_back();
  }
  // Collected first and removed afterwards, because it is unspecified whether a directory iterator
  // notices changes made while it runs.
  std::vector<std::filesystem::path> stale;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && staleParts(entry)) stale.push_back(entry.path());
  }
  for (const auto& file : stale) removeFile(file, removed);
  return removed;
}
