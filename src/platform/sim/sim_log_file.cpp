/*
 * Owns a C stream opened for appending, writes the given text to it unchanged and closes it on
 * destruction.
 */
#include "platform/sim/sim_log_file.h"

#include <cerrno>
#include <cstring>

std::unique_ptr<ZEF_SimLogFile> ZEF_SimLogFile::open(const std::string& path, std::string* error) {
  // The "e" asks for close-on-exec, so programs started later do not inherit the log.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file) {
    if (error) *error = "cannot open log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ZEF_SimLogFile>(new ZEF_SimLogFile(file));
}

ZEF_SimLogFile::~ZEF_SimLogFile() { std::fclose(file_); }

void ZEF_SimLogFile::write(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}
