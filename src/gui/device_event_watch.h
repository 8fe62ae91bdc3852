// Device events in the GUI's event loop: one QSocketNotifier per descriptor
// the source names (readable, or an exception for a priority watch); when
// one is ready the source is drained on the GUI thread and each event goes
// to the handler, in order.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "machine/device_events.h"

class QSocketNotifier;

class ZEF_QtDeviceEventWatch final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const ZEF_DeviceEvent&)>;
  // The source must outlive the watch.
  ZEF_QtDeviceEventWatch(ZEF_DeviceEventSource& source, Handler handler, QObject* parent = nullptr);

 private:
  void drain();

  ZEF_DeviceEventSource& source_;
  Handler handler_;
  std::vector<QSocketNotifier*> notifiers_;
};
