// tarnlo-toolwin.exe: a console program that Tarnlo runs under Wine, in the Wine prefix of the
// dashcam tool, to make the tool-window calls (find by title, hide, child by id, set text,
// click, close) that only a Win32 program can make there. Tarnlo writes one request line to its
// standard input and reads one answer line from its standard output; the protocol is described
// in platform/toolwindow/toolwin_protocol.h. It ends on "quit" or when its input closes.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/toolwindow/toolwin_protocol.h"
#include "platform/toolwindow/win32/win32_tool_windows.h"

namespace {

// A longer line is no request of ours; it is answered with an error and skipped.
constexpr std::size_t kMaxLine = 64 * 1024;

bool writeLine(HANDLE out, std::string line) {
  line.push_back('\n');
  std::size_t done = 0;
  while (done < line.size()) {
    DWORD wrote = 0;
    if (!WriteFile(out, line.data() + done, static_cast<DWORD>(line.size() - done), &wrote,
                   nullptr) ||
        wrote == 0) {
      return false;
    }
    done += wrote;
  }
  FlushFileBuffers(out);
  return true;
}

}  // namespace

int wmain() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!writeLine(out, std::string(kZEF_ToolWinReady))) return 1;

  ZEF_Win32ToolWindows windows;
  std::string line;
  bool tooLong = false;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) return 0;
    for (DWORD i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < kMaxLine) {
          line.push_back(buffer[i]);
        } else {
          tooLong = true;
        }
        continue;
      }
      bool quit = false;
      const std::string answer =
          tooLong ? std::string("err line too long") : ZEF_ToolWin_serve(windows, line, &quit);
      line.clear();
      tooLong = false;
      if (!writeLine(out, answer) || quit) return 0;
    }
  }
}
