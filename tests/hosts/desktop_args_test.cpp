// The command line of tarnlo: the options the desktop program takes, the
// device text of --device read by the kinds' records, the help and version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/device_forms.h"
#include "hosts/desktop.h"
#include "support/text_width.h"

namespace {

// The package a file manager opens the program with (Exec=tarnlo %f) is
// taken as --package is; one package only, however it is given.
TEST(AppArgs, APackageArgument) {
  // In the second row hid is consumed as the value of --device, so only the path is left over as
  // the package. In the third, "--" ends the options, which lets a file name start with a dash.
  const std::pair<std::vector<std::string>, const char*> accepted[] = {
      {{"package.kpx"}, "package.kpx"},
      {{"--device", "hid", "/media/u/new.kpx"}, "/media/u/new.kpx"},
      {{"--", "-odd.kpx"}, "-odd.kpx"},
  };
  for (const auto& [args, package] : accepted) {
    const ZEF_AppArgs parsed = ZEF_App_parseArgs(args);
    EXPECT_EQ(parsed.error, "") << package;
    // Asserted rather than expected, because the next line dereferences the optional; a miss ends
    // the whole test, refused rows included.
    ASSERT_TRUE(parsed.package) << package;
    EXPECT_EQ(parsed.package->string(), package);
  }
  // Two bare names, the option before a bare name, and a bare name before the "=" form: the second
  // package is refused in each order.
  const std::vector<std::string> refused[] = {
      {"a.kpx", "b.kpx"}, {"--package", "a.kpx", "b.kpx"}, {"b.kpx", "--package=a.kpx"}};
  for (const auto& args : refused) {
    EXPECT_NE(ZEF_App_parseArgs(args).error.find("twice"), std::string::npos) << args[0];
  }
}

TEST(AppArgs, TheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    bool version;
    const char* device;    // the device text, or null
    const char* errorHas;  // null: accepted
  };
  // A missing value and an empty one read differently: "--package" alone needs a value,
  // "--package=" needs a file. Repeating --device is refused even when both values are the same.
  const Case cases[] = {
      {{}, false, false, nullptr, nullptr},
      {{"--help"}, true, false, nullptr, nullptr},
      {{"-h"}, true, false, nullptr, nullptr},
      {{"--version"}, false, true, nullptr, nullptr},
      {{"-V"}, false, true, nullptr, nullptr},
      {{"--device", "sim-hid:flash.img"}, false, false, "sim-hid:flash.img", nullptr},
      {{"--device=disk:/media/u/DEV"}, false, false, "disk:/media/u/DEV", nullptr},
      {{"--device"}, false, false, nullptr, "--device needs a value"},
      {{"--package", "a.kpx", "--device", "hid"}, false, false, "hid", nullptr},
      {{"--package"}, false, false, nullptr, "--package needs a value"},
      {{"--package="}, false, false, nullptr, "--package needs a file"},
      {{"--package", "a.kpx", "--package=b.kpx"}, false, false, nullptr, "twice"},
      {{"--device", "floppy:a"}, false, false, nullptr, "unknown device 'floppy:a'"},
      {{"--device", "hid", "--device", "hid"}, false, false, nullptr, "twice"},
      {{"--verbose"}, false, false, nullptr, "unknown argument '--verbose'"},
      {{"-x"}, false, false, nullptr, "unknown argument '-x'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ZEF_AppArgs args = ZEF_App_parseArgs(c.args);
    // A refused row is judged by its message alone; its help, version and device columns are not
    // compared, so the false and nullptr there are only fillers.
    if (c.errorHas != nullptr) {
      EXPECT_NE(args.error.find(c.errorHas), std::string::npos) << args.error;
      continue;
    }
    EXPECT_EQ(args.error, "");
    EXPECT_EQ(args.help, c.help);
    EXPECT_EQ(args.version, c.version);
    EXPECT_EQ(args.device.has_value(), c.device != nullptr);
    // The presence check above does not stop the test, so the optional is tested again before it
    // is dereferenced.
    if (c.device != nullptr && args.device) {
      EXPECT_EQ(args.device->text, c.device);
    }
    // Matches only a separate "--package" element. That is enough for the accepted rows here; an
    // accepted row with "--package=a.kpx" or a bare file name would make this expect no package
    // and fail.
    const bool package = std::find(c.args.begin(), c.args.end(), "--package") != c.args.end();
    EXPECT_EQ(args.package.has_value(), package);
  }
  // The GNU form: name and version, the copyright, the licence, no warranty.
  EXPECT_EQ(ZEF_App_versionText("tarnlo"),
            "tarnlo 2.0.15\n"
            "Copyright (C) 2026-2027 The Tarnlo developers\n"
            "License Apache-2.0: Apache License, Version 2.0\n"
            "<https://www.apache.org/licenses/LICENSE-2.0>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  const std::string usage = ZEF_App_usage("tarnlo");
  // The disk form comes from the system's own record, so the expected usage text follows the
  // platform the test runs on.
  for (std::string_view part :
       {std::string_view("Usage: tarnlo [--device DEV] [--package FILE]"),
        std::string_view("sim-hid:IMAGE"), std::string_view("sim-disk:FOLDER"),
        ZEF_DeviceForms_ofSystem().diskText, std::string_view("--help"),
        std::string_view("--version")}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // Both fit 80 columns.
  for (const std::string& text : {usage, ZEF_App_versionText("tarnlo")}) {
    // Each line over 80 columns is reported as its own failure with its width, so one run shows
    // them all.
    for (const std::string& line : testsupport::linesWiderThan(text, 80)) {
      ADD_FAILURE() << testsupport::columns(line) << " columns: " << line;
    }
  }
}

}  // namespace
