// The version query: reads the brand's update index (line 1 the newest
// package version, line 2 the package URL), keeps both in the online state
// and shows the version in control 100. The main window starts it on a
// worker thread each time it sees a connected machine.
#pragma once

#include <cstdint>

#include "app/online_state.h"
#include "app/window_layer.h"
#include "zef_common/thread.h"

// An index is two short lines; a longer answer is refused unread.
inline constexpr std::uint32_t kZEF_IndexMaxBytes = 1024 * 1024;

// The query itself, on the calling thread. Returns 0 (a thread body's
// fire-and-forget result).
int ZEF_VersionQuery_run(ZEF_WindowLayer* window, ZEF_OnlineState* online);

// Starts the query on a fire-and-forget worker thread; window and online
// must outlive it. Null when the thread cannot be started.
ZEF_ThreadPtr ZEF_VersionQuery_start(ZEF_WindowLayer* window, ZEF_OnlineState* online);
