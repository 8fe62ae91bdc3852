// A TCP port on 127.0.0.1 that nobody listens on: bound for a moment to learn a free one, then
// let go.
#pragma once

namespace testsupport {

// 0 when no port could be had.
int closedLoopbackPort();

}  // namespace testsupport
