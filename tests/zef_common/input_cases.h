// The kinds of name the input file tests try, shared by the test of every
// system and the cases only one system has.
#pragma once

#include <filesystem>
#include <vector>

#include "support/temp_dir.h"
#include "zef_common/input_file.h"

struct InputCase {
  std::filesystem::path path;
  ZEF_InputProblem problem;
  const char* reason;  // what ZEF_InputFile_open says
};

// Made in `dir` beside `regular` (a readable file of 5 bytes).
std::vector<InputCase> systemInputCases(const testsupport::TempDir& dir,
                                        const std::filesystem::path& regular);
// Lets an open that waited on `path` go on.
void releaseBlockedOpen(const std::filesystem::path& path);
