// The version query: reads the brand's update index (line 1 the newest
// package version, line 2 the package URL), keeps both in the online state
// and shows the version in control 100. The main window starts it on a
// worker thread each time it sees a connected machine.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>

#include "app/online_state.h"
#include "app/window_layer.h"
#include "zef_common/thread.h"

// An index is two short lines; a longer answer is refused unread.
inline constexpr std::uint32_t kZEF_IndexMaxBytes = 1024 * 1024;

// Whether the answer is still wanted: the machine the query was started for
// is still the connected one. Asked on the window thread, together with the
// writes it allows, once the index has been read; empty: always wanted.
using ZEF_VersionQueryWanted = std::function<bool()>;

// The query itself, on the calling thread. An answer no longer wanted
// changes nothing: a late answer for a device that has gone must not turn
// Update back on or refill the package URL. A stop asked for (the program is
// closing) ends the fetch at once and changes nothing either. Returns 0 (a
// thread body's fire-and-forget result).
int ZEF_VersionQuery_run(ZEF_WindowLayer* window, ZEF_OnlineState* online,
                         const ZEF_VersionQueryWanted& wanted = {}, std::stop_token stop = {});

// Starts the query on a fire-and-forget worker thread; window, online and
// what wanted refers to must outlive it. Null when the thread cannot be
// started.
ZEF_ThreadPtr ZEF_VersionQuery_start(ZEF_WindowLayer* window, ZEF_OnlineState* online,
                                     ZEF_VersionQueryWanted wanted = {}, std::stop_token stop = {});
