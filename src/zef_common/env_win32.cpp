#include <windows.h>

#include <stdlib.h>
#include <cwctype>

#include "zef_common/env.h"
#include "zef_common/wide_text.h"

// The C runtime's wide calls: they keep its copy and the process's block in step, so a child
// made by CreateProcessW sees what was set here.
std::optional<std::string> ZEF_Env_get(std::string_view name) {
  const wchar_t* value = ::_wgetenv(ZEF_Wide_fromUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return ZEF_Wide_toUtf8(value);
}

bool ZEF_Env_set(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring key = ZEF_Wide_fromUtf8(name);
  // An empty value removes the variable on Windows; that is the best it allows.
  const std::wstring text = value ? ZEF_Wide_fromUtf8(*value) : std::wstring();
  return ::_wputenv_s(key.c_str(), text.c_str()) == 0;
}

std::vector<std::string> ZEF_Env_all() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // "=C:=C:\..." entries are the shell's current folders per drive, not variables.
    if (entry[0] != L'=') entries.push_back(ZEF_Wide_toUtf8(entry));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

bool ZEF_Env_sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(static_cast<unsigned char>(a[i])) !=
        std::towupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
