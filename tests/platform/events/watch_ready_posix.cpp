/*
 * Polls the source's descriptors together; a timeout, a poll error or an empty watch list gives
 * false.
 */
#include <poll.h>

#include <vector>

#include "platform/events/watch_ready.h"

bool testsupport::anyWatchReady(ZEF_DeviceEventSource& source, int timeoutMs) {
  std::vector<pollfd> fds;
  for (const ZEF_EventWatch& w : source.watches()) {
    fds.push_back({w.fd, static_cast<short>(w.priority ? POLLPRI : POLLIN), 0});
  }
  return ::poll(fds.data(), fds.size(), timeoutMs) > 0;
}
