#include <windows.h>

#include "zef_common/console.h"

// A console answers GetConsoleMode; a pipe, a file or the NUL device (which the C runtime's
// isatty takes for a terminal, being a character device) does not.
bool ZEF_Console_isTerminal(ZEF_StandardStream stream) {
  const DWORD which = stream == ZEF_StandardStream::input    ? STD_INPUT_HANDLE
                      : stream == ZEF_StandardStream::output ? STD_OUTPUT_HANDLE
                                                             : STD_ERROR_HANDLE;
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}
