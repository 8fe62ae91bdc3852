/*
 * Lets a running write finish its current step: the handler counts the first signal in
 * gInterrupts, which the writer polls through requested(), and a later one restores the default
 * action and raises the signal again.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/write_guard.h"

namespace zef::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> gWriting{false};
std::atomic<int> gInterrupts{0};

extern "C" void onSignal(int number) {
  // The && leaves gInterrupts untouched before writing(), so an early signal ends the program and
  // requested() stays false.
  if (gWriting.load() && gInterrupts.fetch_add(1) == 0) {
    // write(2) is what a handler may call; the text says what happens next.
    const ssize_t written =
        ::write(STDERR_FILENO, kWriteInterruptText, sizeof kWriteInterruptText - 1);
    (void)written;
    return;
  }
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

WriteInterrupt::WriteInterrupt() {
  gWriting = false;
  gInterrupts = 0;
  struct sigaction action {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

WriteInterrupt::~WriteInterrupt() {
  gWriting = false;
  for (int number : kSignals) ::signal(number, SIG_DFL);
}

void WriteInterrupt::writing() { gWriting = true; }

bool WriteInterrupt::requested() { return gInterrupts.load() > 0; }

}  // namespace zef::cli
