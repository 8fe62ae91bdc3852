/*
 * Connects the descriptors of a device event source to Qt's event loop and passes the events on.
 * Whichever notifier fires, the whole source is drained.
 */
#include "gui/device_event_watch.h"

#include <QSocketNotifier>

ZEF_QtDeviceEventWatch::ZEF_QtDeviceEventWatch(ZEF_DeviceEventSource& source, Handler handler,
                                               QObject* parent)
    : QObject(parent), source_(source), handler_(std::move(handler)) {
  for (const ZEF_EventWatch& watch : source_.watches()) {
    if (watch.fd < 0) continue;
    // Owned by this object as its parent, so the stored pointers need no delete.
    auto* notifier = new QSocketNotifier(
        watch.fd, watch.priority ? QSocketNotifier::Exception : QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ZEF_QtDeviceEventWatch::drain);
    notifiers_.push_back(notifier);
  }
}

void ZEF_QtDeviceEventWatch::drain() {
  for (const ZEF_DeviceEvent& event : source_.drain()) {
    // Without a handler the events are still taken from the source and dropped.
    if (handler_) handler_(event);
  }
}
