#include "machine/ait/ait_bundle.h"

#include <system_error>

#include "machine/ait/ait_tool.h"
#include "tarnlo_settings.h"
#include "zef_common/data_home.h"
#include "zef_common/dir.h"
#include "zef_common/file_ops.h"
#include "zef_common/log.h"
#include "zef_common/nolink_file.h"
#include "zef_common/sha256.h"
#include "zef_common/zip.h"

namespace {

namespace fs = std::filesystem;

// Looks at the entry itself without following a link, so a dangling link counts as present and is
// cleared too. An error while looking counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Clears the place for a new copy.
ZEF_Result<void> freshFolder(const fs::path& work) {
  // Refused before anything is deleted or created under an empty path.
  if (work.empty()) return ZEF_Failure{"no folder for the dashcam tool"};
  if (present(work) && !ZEF_Dir_deleteTree(work)) {
    return ZEF_Failure{"cannot clear " + work.string()};
  }
  if (!ZEF_Dir_createPath(work / "")) return ZEF_Failure{"cannot make " + work.string()};
  return {};
}

}  // namespace

fs::path ZEF_Ait_userBundleFolder() {
  const fs::path configured = ZEF_Ait_config().userBundle;
  return configured.empty() ? ZEF_Path_userTool(kZEF_AitToolName) : configured;
}

fs::path ZEF_Ait_installedBundle() {
  const fs::path folder = ZEF_Ait_userBundleFolder();
  if (folder.empty()) return {};
  return ZEF_File_exists(ZEF_Ait_entry(folder, kZEF_AitToolProgram)) == 1 ? folder : fs::path();
}

// A configured digest takes the place of the built-in one. ZEF_Ait_unpackBundle refuses every
// archive when both are empty.
std::string ZEF_Ait_pinnedDigest() {
  const std::string configured = ZEF_Ait_config().toolDigest;
  return configured.empty() ? std::string(zef_settings::kDashcamToolSha256) : configured;
}

ZEF_Result<void> ZEF_Ait_copyBundle(const fs::path& source, const fs::path& work) {
  // A copy inside its own source would copy itself without end.
  std::error_code error;
  const fs::path inside = fs::absolute(work, error)
                              .lexically_normal()
                              .lexically_relative(fs::absolute(source, error).lexically_normal());
  if (!inside.empty() && *inside.begin() != "..") {
    return ZEF_Failure{"the tool's working folder lies inside " + source.string()};
  }
  if (auto cleared = freshFolder(work); !cleared) return cleared;
  ZEF_Ait_setPrivateFolder(work);
  // Files (and links to files) only, read through: a link to a folder could
  // lead the tool's writes out of the copy.
  bool copied = true;
  std::string failed;
  const int walked = ZEF_Dir_forEachFile(
      source,
      [&](const fs::path& file) {
        const fs::path target = work / file.lexically_relative(source);
        if (!ZEF_Dir_createPath(target) || ZEF_File_copy(file, target) != 1) {
          copied = false;
          failed = file.string();
          return 1;
        }
        return 0;
      },
      true);
  if (walked < 0) return ZEF_Failure{"cannot list " + source.string()};
  if (!copied) return ZEF_Failure{"cannot copy " + failed};
  // Only plain files are copied: a description that is none (a FIFO) would
  // otherwise read as missing from the copy.
  const fs::path description = ZEF_Ait_entry(source, kZEF_AitDiskInfoFile);
  const fs::file_status kind = fs::status(description, error);
  if (fs::exists(kind) && !fs::is_regular_file(kind)) {
    return ZEF_Failure{ZEF_NoLink_describe(ZEF_NoLinkError::notRegular, description) + " (in " +
                       source.string() + ")"};
  }
  ZEF_LOG("the dashcam tool installed in %s is used as it is", source.string().c_str());
  return {};
}

ZEF_Result<void> ZEF_Ait_unpackBundle(const fs::path& archive, const fs::path& work) {
  const std::string digest = ZEF_Ait_pinnedDigest();
  // Checked before work is touched, so a missing digest leaves an existing folder as it was.
  if (digest.empty()) {
    return ZEF_Failure{"no digest is set for a downloaded dashcam tool: it is not run"};
  }
  if (auto cleared = freshFolder(work); !cleared) return cleared;
  ZEF_Ait_setPrivateFolder(work);
  auto refuse = [&work](std::string why) {
    ZEF_Dir_deleteTree(work);
    return ZEF_Result<void>{ZEF_Failure{std::move(why)}};
  };
  // The program is judged before the rest of an archive is unpacked, and
  // again where the unpacked bundle has it.
  const fs::path program = work / kZEF_AitToolProgram;
  const bool probed = ZEF_Zip_extractNamed(archive, kZEF_AitToolProgram, program);
  if (!probed || !ZEF_Sha256_fileMatches(program, digest)) {
    return refuse(probed ? "the downloaded dashcam tool does not match its digest: removed"
                         : "the tool bundle holds no " + std::string(kZEF_AitToolProgram));
  }
  // The probe is removed so that the second check judges what the full unpacking wrote, not this
  // earlier file.
  ZEF_File_delete(program);
  if (!ZEF_Zip_extractAll(archive, work)) return refuse("the tool bundle cannot be unpacked");
  if (!ZEF_Sha256_fileMatches(ZEF_Ait_entry(work, kZEF_AitToolProgram), digest)) {
    return refuse("the unpacked dashcam tool does not match its digest: removed");
  }
  return {};
}
