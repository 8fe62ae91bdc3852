#include "zef_common/process.h"

#include <cstdio>
#include <mutex>

#include "zef_common/env.h"
#include "zef_common/log.h"
#include "zef_common/path_system.h"
#include "zef_common/process_system.h"

namespace {

std::mutex g_noticeMutex;
ZEF_ProcessNotice g_notice;

}  // namespace

void ZEF_Process_giveStartFailureNotice(long code) {
  char text[64];
  std::snprintf(text, sizeof text, "CreateProcess[%ld] error!", code);
  ZEF_ProcessNotice notice;
  {
    std::lock_guard lock(g_noticeMutex);
    notice = g_notice;
  }
  if (notice) {
    notice(text);
  } else {
    ZEF_LOG("%s", text);
  }
}

long ZEF_Process_id() { return ZEF_System_processId(); }

ZEF_ProcessNotice ZEF_Process_setStartFailureNotice(ZEF_ProcessNotice notice) {
  // A start failure on another thread may still be calling its own copy of the previous notice
  // after this returns.
  std::lock_guard lock(g_noticeMutex);
  ZEF_ProcessNotice previous = std::move(g_notice);
  g_notice = std::move(notice);
  return previous;
}

std::vector<std::string> ZEF_Process_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> out = overrides;
  for (const std::string& entry : ZEF_Env_all()) {
    const std::string_view text = entry;
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& own : overrides) {
      const std::size_t equals = own.find('=');
      replaced =
          replaced || (equals != std::string::npos && text.size() > equals && text[equals] == '=' &&
                       ZEF_Env_sameName(name, std::string_view(own).substr(0, equals)));
    }
    if (!replaced) out.push_back(entry);
  }
  return out;
}
