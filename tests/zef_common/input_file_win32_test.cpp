// The input file checks on what Windows has: a device name (in any folder),
// a pipe, and a file another program holds without letting others read it.
#include <windows.h>

#include <gtest/gtest.h>

#include "input_cases.h"
#include "support/temp_dir.h"
#include "zef_common/input_file.h"

std::vector<InputCase> systemInputCases(const testsupport::TempDir& dir,
                                        const std::filesystem::path&) {
  // A pipe with an instance free, as a server leaves it, and one whose instances are taken.
  const std::wstring pipe = L"\\\\.\\pipe\\tarnlo-input-" + std::to_wstring(GetCurrentProcessId());
  static HANDLE server =
      CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  // Held without sharing: the reader may not read it.
  const std::filesystem::path held = dir.put("held.bin", std::string("x"));
  static HANDLE holder =
      CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(holder, INVALID_HANDLE_VALUE);
  return {
      {dir.path() / "NUL", ZEF_InputProblem::device, "is a device, not a file"},
      {std::filesystem::path(pipe), ZEF_InputProblem::fifo, "is a FIFO (named pipe), not a file"},
      {held, ZEF_InputProblem::noPermission, "cannot be read: no permission"},
  };
}

void releaseBlockedOpen(const std::filesystem::path&) {}
