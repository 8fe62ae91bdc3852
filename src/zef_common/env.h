// The process's environment as UTF-8 text on every system. On Windows the
// narrow getenv() gives the ANSI code page, which loses a user name or a
// folder outside it; these go through the wide environment there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of `name`; none when it is not set.
std::optional<std::string> ZEF_Env_get(std::string_view name);
// The value when it is set and not empty; else none.
std::optional<std::string> ZEF_Env_getNonEmpty(std::string_view name);
// Sets `name` to value, or removes it for none. False when the system refused.
bool ZEF_Env_set(std::string_view name, const std::optional<std::string>& value);
// Every "NAME=value" entry of this process.
std::vector<std::string> ZEF_Env_all();
// Whether two entries' names are the same variable's (case does not matter on Windows).
bool ZEF_Env_sameName(std::string_view a, std::string_view b);
