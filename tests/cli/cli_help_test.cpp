// tarnlo-cli's help, version and option errors, run as real processes. The
// help of every command it lists must print, exit 0 and touch nothing: the
// index URL points at a socket this test listens on, and no connection may
// arrive there.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/device_forms.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/counting_listener.h"
#include "support/temp_dir.h"
#include "tarnlo_settings.h"

namespace {

using testsupport::ChildRun;
using testsupport::TempDir;

// Runs tarnlo-cli one child process at a time and compares exit code, stdout and stderr with fixed
// expectations. Command names are read out of the top-level help and then used to ask for each
// command's own help, so a newly listed command is covered without editing the test. A loopback
// listener given as the index URL records network contact: its count must be zero after the help
// runs and then rise during a real online query. The other tests feed argument lists through
// runCli, which drops an inherited TARNLO_INDEX_URL so that the caller's environment cannot change
// the results.
ChildRun runCli(const TempDir& dir, std::vector<std::string> args,
                std::vector<std::string> env = {}) {
  testsupport::ChildOptions options;
  options.env = std::move(env);
  options.unset = {"TARNLO_INDEX_URL"};
  return testsupport::cli::runCli(dir, std::move(args), options);
}

using Listener = testsupport::CountingListener;

// The command names of the list that --help prints.
std::vector<std::string> listedCommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (line == "Commands:") {
      inList = true;
    } else if (inList && line.empty()) {
      break;
    } else if (inList && line.rfind("   ", 0) != 0) {  // not a summary's continuation
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.push_back(name);
    }
  }
  return names;
}

TEST(CliHelp, EveryCommandsHelpPrintsAndTouchesNothing) {
  TempDir dir;
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  const std::vector<std::string> env = {"TARNLO_INDEX_URL=" + listener.url("/TOLV.txt")};

  const ChildRun list = runCli(dir, {"--help"}, env);
  ASSERT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.err, "");
  for (const std::vector<std::string>& same :
       std::vector<std::vector<std::string>>{{"-h"}, {"help"}}) {
    const ChildRun again = runCli(dir, same, env);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, list.out) << same[0];
  }
  const std::vector<std::string> commands = listedCommands(list.out);
  // Guards the loop below, which would pass without testing anything if the list came back empty.
  for (const char* expected : {"check", "download", "fetch", "info", "inspect", "online", "pack",
                               "scan", "update", "version"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected;
  }

  for (const std::string& name : commands) {
    SCOPED_TRACE(name);
    const ChildRun help = runCli(dir, {name, "--help"}, env);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the very start, so this is a prefix test: nothing
    // may be printed before the usage line.
    EXPECT_EQ(help.out.rfind("Usage: tarnlo-cli " + name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\nExit codes:\n  0  "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--verbose"), std::string::npos) << help.out;
    // The same text however it is asked for, with other arguments or without.
    const std::vector<std::vector<std::string>> asked = {
        {name, "-h"},
        {"help", name},
        {name, "--index-url", listener.url("/x"), "--online", "--device", "hid", "--help"},
        {name, "--no-such-option", "-h"}};
    // A help request wins over the rest of the line. An unknown option is otherwise exit 2, yet
    // with -h behind it the help is printed with exit 0.
    for (const auto& args : asked) {
      const ChildRun again = runCli(dir, args, env);
      EXPECT_EQ(again.exitCode, 0) << args.back();
      EXPECT_EQ(again.out, help.out) << args.back();
    }
  }
  EXPECT_EQ(listener.connections(), 0);
  // The listener does see a real connection, so the check above can fail:
  // it is closed at once, and the query fails without waiting.
  std::atomic<int> seen{0};
  std::thread closer([&] {
    // Gives up after about 10 s (1000 rounds of 10 ms), so the join below cannot hang when no
    // connection comes.
    for (int i = 0; i < 1000 && seen == 0; ++i) {
      seen += listener.connections();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const ChildRun online = runCli(dir, {"online"}, env);
  // Joined before seen is read and before listener goes out of scope, since the thread uses both
  // by reference.
  closer.join();
  EXPECT_EQ(online.exitCode, 1);
  EXPECT_GE(seen.load(), 1);
}

TEST(CliHelp, TopicsAndTheDeviceTexts) {
  TempDir dir;
  const ChildRun devices = runCli(dir, {"help", "devices"});
  EXPECT_EQ(devices.exitCode, 0);
  // The drive's form is the system's ("disk:MOUNTPOINT", "disk:DRIVE").
  for (std::string_view text :
       {std::string_view("sim-hid:IMAGE"), std::string_view("sim-disk:FOLDER"),
        std::string_view("hid:PATH"), ZEF_DeviceForms_ofSystem().diskText}) {
    EXPECT_NE(devices.out.find(text), std::string::npos) << text;
  }
  const ChildRun index = runCli(dir, {"help", "index"});
  EXPECT_EQ(index.exitCode, 0);
  EXPECT_NE(index.out.find("Line 1 is the newest package"), std::string::npos) << index.out;
  const ChildRun environment = runCli(dir, {"help", "environment"});
  EXPECT_EQ(environment.exitCode, 0);
  EXPECT_NE(environment.out.find("TARNLO_INDEX_URL"), std::string::npos) << environment.out;
  // Commands that take a device name the texts in their own help.
  EXPECT_NE(runCli(dir, {"update", "--help"}).out.find("sim-hid:IMAGE"), std::string::npos);
}

TEST(CliHelp, OneVersionEverywhere) {
  TempDir dir;
  const std::string expected = "tarnlo-cli " + std::string(zef_settings::kVersion) + " (brand " +
                               std::string(zef_settings::kBrandCode) +
                               ")\n"
                               "Copyright (C) 2026-2027 The Tarnlo developers\n"
                               "License Apache-2.0: Apache License, Version 2.0\n"
                               "<https://www.apache.org/licenses/LICENSE-2.0>\n"
                               "This is free software: you are free to change and "
                               "redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n";
  EXPECT_EQ(zef_settings::kVersion, "2.0.15");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"version"}, {"-v", "-V"}}) {
    const ChildRun run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, 0) << args[0];
    EXPECT_EQ(run.out, expected) << args[0];
    EXPECT_EQ(run.err, "") << args[0];
  }
}

// Each error exits 2, prints nothing on stdout and names the fault on stderr.
TEST(CliHelp, OptionErrorsNameTheOption) {
  TempDir dir;
  // Each pair is an argument list and a fragment that stderr must contain. An empty list counts as
  // an error too: the usage text then goes to stderr with exit 2, whereas --help prints on stdout
  // with exit 0.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "Usage: tarnlo-cli"},
      {{"updat"}, "unknown command 'updat' (did you mean 'update'?)"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--verison"}, "did you mean --version?"},
      {{"help", "updaet"}, "no command or topic 'updaet' (did you mean 'update'?)"},
      {{"update", "--device", "hid", "--pakage", "x.kpx"},
       "tarnlo-cli update: unknown option --pakage (did you mean --package?)"},
      {{"update", "--device", "a", "--device", "b", "--package", "x"},
       "--device given more than once"},
      {{"update", "--device"}, "--device needs a value (DEV)"},
      {{"update", "--device=hid", "--online=yes"}, "--online takes no value"},
      {{"update", "--device=hid", "--online", "stray"}, "unexpected argument 'stray'"},
      {{"check", "--json", "--quiet", "-v"}, "--quiet and --verbose do not go together"},
      // Commands that took anything before take only their own options now.
      {{"download", "--device", "hid"}, "tarnlo-cli download: unknown option --device"},
      {{"fetch", "http://127.0.0.1:1/x", "-o", "f", "--json"}, "unknown option --json"},
      {{"online", "--output", "f"}, "unknown option --output"},
      {{"version", "--json"}, "unknown option --json"},
      {{"inspect"}, "missing argument"},
      {{"pack", "a.json", "b.json", "-o", "x.kpx"}, "unexpected argument 'b.json'"},
  };
  for (const auto& [args, shown] : cases) {
    SCOPED_TRACE(shown);
    const ChildRun run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(shown), std::string::npos) << run.err;
  }
}

// A file that is not there is exit 2 in every command that reads one, with
// its name; nothing is created in its place.
TEST(CliHelp, AMissingFileIsExitTwoEverywhere) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing.kpx").string();
  const std::string image = (dir.path() / "flash.img").string();
  const std::vector<std::vector<std::string>> cases = {
      {"inspect", missing},
      {"check", "--package", missing, "--device-info", missing},
      {"check", "--package", missing, "--device", "sim-hid:" + image},
      {"update", "--package", missing, "--device", "sim-hid:" + image},
      {"pack", (dir.path() / "missing.json").string(), "-o", (dir.path() / "p.kpx").string()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const ChildRun run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // The fragment fits both missing.kpx and missing.json, so the pack case needs no check of its
    // own.
    EXPECT_NE(run.err.find("missing."), std::string::npos) << run.err;
  }
  // A simulated device may start from an image path that does not exist yet, so a flash.img found
  // here would mean the device was set up although the package was missing.
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.kpx"));
}

// A file that is no package is exit 2 in every command that reads one, with
// the reason naming it (update, which has opened the device by then, also
// ends with the window's message).
TEST(CliHelp, AFileThatIsNoPackageIsExitTwoEverywhere) {
  TempDir dir;
  const std::string junk = (dir.path() / "junk.kpx").string();
  std::ofstream(junk) << "not a package";
  const std::string image = (dir.path() / "flash.img").string();
  const std::vector<std::vector<std::string>> cases = {
      {"inspect", junk},
      {"check", "--package", junk, "--device", "sim-hid:" + image},
      {"update", "--package", junk, "--device", "sim-hid:" + image},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const ChildRun run = runCli(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(junk + ": not a package"), std::string::npos) << run.err;
  }
}

}  // namespace
