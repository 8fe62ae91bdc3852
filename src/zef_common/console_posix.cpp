/*
 * Maps the chosen standard stream to its file descriptor and asks isatty whether that is a
 * terminal.
 */
#include <unistd.h>

#include "zef_common/console.h"

bool ZEF_Console_isTerminal(ZEF_StandardStream stream) {
  const int fd = stream == ZEF_StandardStream::input    ? STDIN_FILENO
                 : stream == ZEF_StandardStream::output ? STDOUT_FILENO
                                                        : STDERR_FILENO;
  return ::isatty(fd) == 1;
}
