#include "zef_common/shell_execute.h"

#include <system_error>

#include "zef_common/log.h"
#include "zef_common/path_text.h"
#include "zef_common/shell_execute_system.h"

namespace {

void logAs(const char* text) {
  ZEF_Log_print("zef_platform", __LINE__, "ZEF_Window_shellExecuteExOpen", "%s", text);
}

}  // namespace

int ZEF_Window_shellExecuteExOpen(const std::filesystem::path& program) {
  std::error_code error;
  // Made absolute first: the start changes into the program's folder.
  const std::filesystem::path absolute = std::filesystem::absolute(program, error);
  if (error || program.empty()) {
    logAs("所要执行的文件没有找到\n");
    return 0;
  }
  std::string detail;
  switch (ZEF_ShellExecute_start(absolute, &detail)) {
    case ZEF_ShellStart::started:
      return 1;
    case ZEF_ShellStart::missing:
      logAs("所要执行的文件没有找到\n");
      return 0;
    case ZEF_ShellStart::refused:
      logAs("提升权限被用户拒绝\n");
      return 0;
    case ZEF_ShellStart::failed:
      break;
  }
  ZEF_LOG("cannot start %s: %s", ZEF_Path_toUtf8(absolute).c_str(), detail.c_str());
  return 0;
}
