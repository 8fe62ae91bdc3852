// A stand-in for the dashcam vendor's download tool, for tests: our own Win32 program that
// honours what Tarnlo relies on in the real one. Its window is titled "AIT DownloadTool  4.2.4.3"
// and holds an edit control (id 1039) for the output path and a button (id 1038); a click builds
// an image from the files in "CodeRes\" beside the program and writes it to that path; it ends
// on WM_CLOSE. The image form and the test options (standin.ini beside the program) are
// described in docs/ait-standin.md; every event goes to standin.log beside the program.
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kTitle[] = L"AIT DownloadTool  4.2.4.3";
constexpr wchar_t kClass[] = L"TarnloAitStandin";
constexpr int kPathControl = 1039;
constexpr int kButton = 1038;

struct Options {
  bool window = true;    // false: never make the titled window
  int answerClick = 1;   // the first click that builds the output
  bool write = true;     // false: clicks are counted, nothing is written
  int idleSeconds = 60;  // without a window: how long the program stays
};

struct State {
  std::wstring folder;  // the program's folder, ending in a backslash
  Options options;
  int clicks = 0;
  HWND pathControl = nullptr;
};

State g_state;

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".\\";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

void logLine(const std::string& line) {
  const std::wstring file = g_state.folder + L"standin.log";
  HANDLE log = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD wrote = 0;
  WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
  CloseHandle(log);
}

Options readOptions(const std::wstring& folder) {
  const std::wstring ini = folder + L"standin.ini";
  Options options;
  options.window = GetPrivateProfileIntW(L"Standin", L"Window", 1, ini.c_str()) != 0;
  options.answerClick =
      static_cast<int>(GetPrivateProfileIntW(L"Standin", L"AnswerClick", 1, ini.c_str()));
  options.write = GetPrivateProfileIntW(L"Standin", L"Write", 1, ini.c_str()) != 0;
  options.idleSeconds =
      static_cast<int>(GetPrivateProfileIntW(L"Standin", L"IdleSeconds", 60, ini.c_str()));
  return options;
}

bool readWhole(const std::wstring& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
    bytes->append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

// Every file below `folder` by its name relative to `base`, with backslashes.
void collect(const std::wstring& folder, const std::wstring& relative,
             std::vector<std::pair<std::wstring, std::wstring>>* files) {
  WIN32_FIND_DATAW found;
  HANDLE walk = FindFirstFileW((folder + L"*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      collect(folder + name + L"\\", relative + name + L"\\", files);
    } else {
      files->emplace_back(relative + name, folder + name);
    }
  } while (FindNextFileW(walk, &found));
  FindClose(walk);
}

std::string sha256Hex(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32] = {};
  bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0;
  ok = ok && BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                            static_cast<ULONG>(bytes.size()), 0) == 0;
  ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return std::string(64, '?');
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

// The image: a header, then each resource file in name order with its size, digest and bytes.
bool buildImage(std::string* image) {
  std::vector<std::pair<std::wstring, std::wstring>> files;
  collect(g_state.folder + L"CodeRes\\", L"", &files);
  std::sort(files.begin(), files.end());
  *image = "AIT-STANDIN-IMAGE 1\nclick " + std::to_string(g_state.clicks) + "\nfiles " +
           std::to_string(files.size()) + "\n";
  std::string bytes;
  for (const auto& [name, path] : files) {
    if (!readWhole(path, &bytes)) return false;
    *image += "file " + std::to_string(bytes.size()) + " " + sha256Hex(bytes) + " " + utf8(name) +
              "\n" + bytes + "\n";
  }
  *image += "end\n";
  return true;
}

// Written beside the target and moved over it, so a reader never sees half an image.
bool writeImage(const std::wstring& target, const std::string& image) {
  const std::wstring partial = target + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok =
      WriteFile(file, image.data(), static_cast<DWORD>(image.size()), &wrote, nullptr) &&
      wrote == image.size();
  CloseHandle(file);
  if (ok && MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(partial.c_str());
  return false;
}

void onClick() {
  ++g_state.clicks;
  logLine("click " + std::to_string(g_state.clicks));
  if (g_state.clicks < g_state.options.answerClick || !g_state.options.write) return;
  const int length = GetWindowTextLengthW(g_state.pathControl);
  std::wstring target(static_cast<std::size_t>(length) + 1, L'\0');
  target.resize(
      static_cast<std::size_t>(GetWindowTextW(g_state.pathControl, target.data(), length + 1)));
  std::string image;
  if (target.empty() || !buildImage(&image) || !writeImage(target, image)) {
    logLine("failed " + utf8(target));
    return;
  }
  logLine("wrote " + utf8(target));
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      g_state.pathControl = CreateWindowExW(
          WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 380, 24,
          window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPathControl)), create->hInstance,
          nullptr);
      CreateWindowExW(0, L"BUTTON", L"Download", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 44, 120,
                      28, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton)),
                      create->hInstance, nullptr);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED) onClick();
      return 0;
    case WM_CLOSE:
      logLine("close");
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  g_state.folder = programFolder();
  g_state.options = readOptions(g_state.folder);
  if (!g_state.options.window) {
    logLine("start without window");
    Sleep(static_cast<DWORD>(g_state.options.idleSeconds) * 1000);
    return 0;
  }
  logLine("start");

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClass;
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowExW(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 420, 120, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
