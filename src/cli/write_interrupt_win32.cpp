#include <windows.h>

#include <atomic>

#include "cli/write_guard.h"

namespace zef::cli {

namespace {

std::atomic<bool> gWriting{false};
std::atomic<int> gInterrupts{0};

// How long the console's closing waits for the write to reach its safe point: Windows ends
// the program some seconds after the close whatever the handler does.
constexpr DWORD kCloseWaitMs = 4500;

// Runs on a thread of its own. Ctrl-C and Ctrl-Break during the write: the first asks the
// writer to stop at its next safe point (and says so), the second ends the program at once (the
// default handler). The console window closing, a log-off or a shut-down: the stop is asked
// for and the handler waits while the write runs, as long as Windows lets it.
BOOL WINAPI onControl(DWORD event) {
  if (!gWriting.load()) return FALSE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (gInterrupts.fetch_add(1) != 0) return FALSE;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kWriteInterruptText, sizeof kWriteInterruptText - 1,
              &written, nullptr);
    return TRUE;
  }
  gInterrupts.fetch_add(1);
  for (DWORD waited = 0; gWriting.load() && waited < kCloseWaitMs; waited += 50) Sleep(50);
  return FALSE;
}

}  // namespace

WriteInterrupt::WriteInterrupt() {
  gWriting = false;
  gInterrupts = 0;
  SetConsoleCtrlHandler(&onControl, TRUE);
}

WriteInterrupt::~WriteInterrupt() {
  gWriting = false;
  SetConsoleCtrlHandler(&onControl, FALSE);
}

void WriteInterrupt::writing() { gWriting = true; }

bool WriteInterrupt::requested() { return gInterrupts.load() > 0; }

}  // namespace zef::cli
