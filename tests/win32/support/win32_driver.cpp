/*
 * Lets a test act on windows and programs by polling instead of by fixed delays. The window
 * searches run an enumeration that filters every top-level window through one callback, and the
 * waits repeat such a search, pumping this thread's messages between tries, so windows of the
 * test's own thread keep working. Screenshots are copied from the screen, reordered to RGB and
 * packed into a PNG with zlib. A wait that runs out or a text that cannot be read comes back as
 * false, null, empty or -1, so callers must check the result.
 */
#include "support/win32_driver.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "zef_common/wide_text.h"

namespace win32test {

namespace {

// The limit for one message. textOf sends two, so a slow window can hold it for about twice this,
// and waitFor checks its deadline only between calls.
constexpr UINT kSendTimeoutMs = 5000;

// The filters and the result of one EnumWindows run, passed through its LPARAM. A zero or null
// filter matches everything; the strings are borrowed and must outlive the run.
struct Search {
  DWORD process;
  const wchar_t* className;
  const wchar_t* captionStart;
  HWND owner;
  std::vector<HWND> found;
};

// Returns TRUE for rejected windows too, since FALSE would end the enumeration. The caption is
// tested last because reading it sends messages that may wait on another process.
BOOL CALLBACK visit(HWND window, LPARAM user) {
  auto* s = reinterpret_cast<Search*>(user);
  if (!IsWindowVisible(window)) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (s->process != 0 && process != s->process) return TRUE;
  if (s->className != nullptr && classOf(window) != s->className) return TRUE;
  if (s->owner != nullptr && GetWindow(window, GW_OWNER) != s->owner) return TRUE;
  // rfind from position 0 can match only at the start, so this is a prefix test.
  if (s->captionStart != nullptr && textOf(window).rfind(s->captionStart, 0) != 0) return TRUE;
  s->found.push_back(window);
  return TRUE;
}

// PNG stores numbers with the high byte first: 700 becomes 00 00 02 BC.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the body alone, while the checksum covers the kind and the body, so start is
// taken after the length is written. An empty body still gets a checksum over its four letters.
void chunk(std::vector<std::uint8_t>& out, const char* kind,
           const std::vector<std::uint8_t>& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<std::uint8_t>& rgb) {
  // Each row is preceded by a filter byte, 0 for unfiltered: 700 x 270 pixels give 270 x 2101 =
  // 567270 bytes. The caller's rgb must hold width x height x 3 bytes.
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto* row =
        rgb.data() + static_cast<std::size_t>(y) * 3 * static_cast<std::size_t>(width);
    raw.insert(raw.end(), row, row + 3 * static_cast<std::size_t>(width));
  }
  // Holds the buffer's capacity going into compress2 and the bytes really used coming out, hence
  // the resize afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  // Eight bits a sample, colour type 2 (RGB), the standard compression and filter methods, no
  // interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

void pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
}

// pred is tried before the deadline is looked at, so a timeout of 0 still gets one try, and there
// is a last try after the final pump.
bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(10);
  }
}

std::wstring wide(const std::string& utf8) { return ZEF_Wide_fromUtf8(utf8); }
std::string narrow(const std::wstring& text) { return ZEF_Wide_toUtf8(text); }

std::wstring textOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return {};
  }
  // WM_GETTEXT counts the terminator in the buffer size but not in its result: "Open" needs 5
  // characters and returns 4. The resize below drops the rest.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &got)) {
    return {};
  }
  text.resize(got);
  return text;
}

std::wstring classOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

RECT windowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

RECT rectInParent(HWND window) {
  RECT r = windowRect(window);
  // A null source window means screen coordinates, and the rectangle is converted as two points,
  // its top left and bottom right corners.
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring boxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text != nullptr ? textOf(text) : std::wstring();
}

std::vector<HWND> topLevels(DWORD process, const wchar_t* className, const wchar_t* captionStart,
                            HWND owner) {
  Search s{process, className, captionStart, owner, {}};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND waitForWindow(DWORD process, const wchar_t* className, const wchar_t* captionStart, HWND owner,
                   int childId, int timeoutMs) {
  HWND found = nullptr;
  waitFor(
      [&] {
        // Searched afresh on each try, since a window can close or be replaced meanwhile. Only the
        // first match is checked for the child.
        const std::vector<HWND> windows = topLevels(process, className, captionStart, owner);
        // A window is found while it is being made: its controls come after.
        found =
            !windows.empty() && (childId == 0 || GetDlgItem(windows.front(), childId) != nullptr)
                ? windows.front()
                : nullptr;
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

HWND waitForBox(DWORD process, const wchar_t* caption, int timeoutMs) {
  HWND found = nullptr;
  waitFor(
      [&] {
        for (HWND w : topLevels(process, L"#32770", nullptr)) {
          // The caption must match in full here, so topLevels gets no prefix. The text control
          // must exist too, so that boxText can read it afterwards.
          if (textOf(w) == caption && GetDlgItem(w, 0xFFFF) != nullptr) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

void press(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void press(HWND parent, int id) { press(GetDlgItem(parent, id)); }

Program::Program(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                 const std::filesystem::path& folder) {
  std::vector<std::string> argv = {narrow(program.wstring())};
  for (const std::wstring& a : args) argv.push_back(narrow(a));
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = ZEF_Wide_commandLine(argv);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  const std::wstring cwd = folder.wstring();
  if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &startup, &info)) {
    std::fprintf(stderr, "could not start %ls: %lu\n", program.wstring().c_str(), GetLastError());
    return;
  }
  CloseHandle(info.hThread);
  // The open handle keeps the process id from being reused while this object lives. After a failed
  // start it stays null, which started, wait and the destructor test for.
  process_ = info.hProcess;
  id_ = info.dwProcessId;
}

Program::~Program() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    // TerminateProcess only starts the ending, so this waits until the process is really gone.
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(process_);
}

int Program::wait(int timeoutMs) {
  if (process_ == nullptr) return -1;
  // Blocks without pumping messages, unlike waitFor.
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

bool Program::running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

std::filesystem::path hostPath(const std::string& path) {
  // Wine maps drive Z: to the host's root by default, so "/tmp/shots" becomes "Z:\tmp\shots"; a
  // path without a leading slash is only widened.
  if (path.empty() || path.front() != '/') return std::filesystem::path(wide(path));
  std::wstring windows = L"Z:" + wide(path);
  for (wchar_t& c : windows) {
    if (c == L'/') c = L'\\';
  }
  return std::filesystem::path(windows);
}

std::filesystem::path screenshotFolder() {
  const char* folder = std::getenv("TARNLO_SCREENSHOTS_DIR");
  if (folder == nullptr || *folder == '\0') return {};
  return hostPath(folder);
}

bool screenshot(HWND window, const std::string& name) {
  const std::filesystem::path folder = screenshotFolder();
  // Checked before the pauses below, so runs without a screenshot folder lose no time.
  if (folder.empty() || window == nullptr) return false;
  // What is drawn lands on the screen a moment after it is asked for.
  pump(300);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump(200);
  const RECT r = windowRect(window);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the top row come first, the order writePng expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(copy, old);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                3);
  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
       ++i) {
    // The bitmap stores blue, green, red and an unused byte, so red is 00 00 FF 00 there and FF 00
    // 00 in rgb. The pixels belong to the bitmap, which must outlive this loop.
    rgb[3 * i] = pixels[4 * i + 2];
    rgb[3 * i + 1] = pixels[4 * i + 1];
    rgb[3 * i + 2] = pixels[4 * i];
  }
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  std::error_code ec;
  // An error is not looked at here; without the folder, writePng fails and returns false.
  std::filesystem::create_directories(folder, ec);
  const bool saved = writePng(folder / (name + ".png"), width, height, rgb);
  if (saved) std::printf("screenshot: %s.png\n", name.c_str());
  return saved;
}

}  // namespace win32test
