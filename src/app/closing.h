// Closing the desktop program as its workers see it. A close that is
// allowed asks for the stop that every download, the version query and the
// province map's fetch watch, so none of them keeps the program waiting
// once its window has gone. A write that has begun refuses the close; one
// that has not begun by then never begins. Both sides decide under one
// lock, so a close cannot slip in between a download's end and its write.
#pragma once

#include <atomic>
#include <mutex>
#include <stop_token>

class ZEF_Closing {
 public:
  // The Update job's step into its write: updating becomes 1 and true,
  // unless closing has begun (false; updating stays as it was).
  [[nodiscard]] bool beginWrite(std::atomic<int>& updating);
  // A close request: false while updating is 1; otherwise the stop is asked
  // for and true.
  [[nodiscard]] bool begin(const std::atomic<int>& updating);
  // The end of the run, whatever still runs: the stop is asked for.
  void force();

  [[nodiscard]] bool began() const { return stop_.stop_requested(); }
  [[nodiscard]] std::stop_token token() const { return stop_.get_token(); }

 private:
  std::mutex lock_;
  std::stop_source stop_;
};
