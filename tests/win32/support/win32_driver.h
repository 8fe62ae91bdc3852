// Driving Win32 windows from a test, in this process or in another one: waits
// with a deadline, finding windows (by class, caption and owner), reading
// texts and rectangles through the messages the system carries between
// processes, pressing buttons, starting and ending a program, and
// screenshots of what is on the screen (saved as PNG files only when
// TARNLO_SCREENSHOTS_DIR names a folder).
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace win32test {

// Polls until pred holds (true) or timeoutMs passed (false); pumps this
// thread's messages meanwhile.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 20000);
void pump(int ms);

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& text);

// A window's text through WM_GETTEXT (a control of another process too).
std::wstring textOf(HWND window);
std::wstring classOf(HWND window);
// The window's rectangle in its parent's client coordinates.
RECT rectInParent(HWND window);
RECT windowRect(HWND window);
// WM_GETTEXT of a message box's text (its static with id 0xFFFF).
std::wstring boxText(HWND box);

// The visible top-level windows of a process (0: any) whose class is
// className (null: any) and whose caption starts with captionStart (null:
// any); owner, when not null, must be their owner.
std::vector<HWND> topLevels(DWORD process, const wchar_t* className,
                            const wchar_t* captionStart = nullptr, HWND owner = nullptr);
// Waits for the first such window and for its child `childId` (0: none) to exist.
HWND waitForWindow(DWORD process, const wchar_t* className, const wchar_t* captionStart,
                   HWND owner = nullptr, int childId = 0, int timeoutMs = 20000);
// A message box of the process ("#32770") with this caption.
HWND waitForBox(DWORD process, const wchar_t* caption, int timeoutMs = 20000);
// Presses the button (posted, so that a box it opens does not hold the caller).
void press(HWND button);
void press(HWND parent, int id);

// A program started with its arguments; ended (killed) when still running at
// the end of the object.
class Program {
 public:
  Program(const std::filesystem::path& program, const std::vector<std::wstring>& args,
          const std::filesystem::path& folder);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD id() const { return id_; }
  // The exit code, or -1 when it does not end within timeoutMs.
  int wait(int timeoutMs);
  bool running() const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// The folder screenshots go to (TARNLO_SCREENSHOTS_DIR as a Windows path),
// or empty.
std::filesystem::path screenshotFolder();
// The window as the screen shows it, as name.png in the screenshot folder;
// true when saved (false too when there is no folder).
bool screenshot(HWND window, const std::string& name);

// RGB rows (3 bytes a pixel), top row first, as a PNG file.
bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgb);

// A Linux path of the host (as the build gives it) as Windows sees it under Wine.
std::filesystem::path hostPath(const std::string& path);

}  // namespace win32test
