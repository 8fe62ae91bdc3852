// Putting a backup back onto the connected device: refused for another
// device (model or client id differ) unless forced, for a backup of another
// kind or one larger than the device; otherwise every region written back
// with the kind's own commands and read back, the device held against
// another Tarnlo, and the device's records read again at the end, so that
// they are what the backup held. A stop asked for through the progress
// sink falls between pieces of a region; what was written stays, and a
// second restore of the same backup brings the device back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "machine/backup_file.h"
#include "zef_common/result.h"

struct ZEF_MachineManager;

enum class ZEF_RestoreOutcome { restored, refused, failed, stopped };

struct ZEF_RestoreReport {
  ZEF_RestoreOutcome outcome = ZEF_RestoreOutcome::failed;
  // Why it was refused, failed or stopped; empty when restored.
  std::string reason;
  // Regions put back whole before it ended.
  std::size_t regionsDone = 0;
};

struct ZEF_RestoreCheck {
  // The backup is of another device than this one (model or client id): a
  // restore takes it only when forced.
  bool otherDevice = false;
  // The device holds no information (never written, or a restore was cut
  // off in its records): its model cannot be compared, and it is taken as
  // the backup's device when its client id is the backup's.
  bool unknownModel = false;
};

// Whether the backup may go onto the connected device; with a value, what
// a caller should say about it before it asks.
[[nodiscard]] ZEF_Result<ZEF_RestoreCheck> ZEF_RestoreTask_check(const ZEF_MachineManager* manager,
                                                                 const ZEF_Backup& backup,
                                                                 bool force);

// The check, then the restore, the manager's progress sink counting every
// byte twice (written, read back) under the step text given.
[[nodiscard]] ZEF_RestoreReport ZEF_RestoreTask_run(ZEF_MachineManager* manager,
                                                    const ZEF_Backup& backup, bool force,
                                                    std::u16string_view stepText = {});
