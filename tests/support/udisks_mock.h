// A private D-Bus daemon with the udisks2 stand-in (tools/udisks2_mock.py,
// run by python-dbusmock) on it, both real processes that go with the
// object. The test reaches the mock through address(), reads the calls an
// object received and makes a method refuse. TARNLO_DBUSMOCK_PYTHON names
// an interpreter that has dbusmock; ok() is false when the parts are missing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

class UdisksMock {
 public:
  // Without the service: a bus on which nobody answers for udisks2.
  explicit UdisksMock(bool withService = true) {
    if (dir_.path().empty()) return;
    const std::string socket = (dir_ / "bus").string();
    // The unnamed stream is destroyed at the end of this statement, so the configuration is
    // flushed and closed before the daemon reads it.
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>tarnlo-test</type><listen>unix:path="
        << socket
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    address_ = "unix:path=" + socket;
    // With --nofork the spawned process id stays the daemon's own, which the destructor needs to
    // stop it.
    daemon_ = spawn(
        {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (dir_ / "bus.conf").string()},
        {}, true, dir_ / "bus.log");
    if (daemon_ <= 0 || !waitFor([&] { return std::filesystem::exists(socket); })) return;
    if (!withService) {
      ok_ = bus() != nullptr;
      return;
    }
#ifdef TARNLO_DBUSMOCK_PYTHON
    mock_ = spawn({TARNLO_DBUSMOCK_PYTHON, "-m", "dbusmock", "--template", templatePath(), "-l",
                   (dir_ / "calls.log").string()},
                  {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, false, dir_ / "mock.log");
#endif
    // Without TARNLO_DBUSMOCK_PYTHON nothing was spawned and mock_ is still -1, so this return
    // leaves ok_ false.
    if (mock_ <= 0) return;
    ok_ = waitFor([&] { return serviceUp(); });
  }
  ~UdisksMock() {
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    for (pid_t pid : {mock_, daemon_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
  UdisksMock(const UdisksMock&) = delete;
  UdisksMock& operator=(const UdisksMock&) = delete;

  bool ok() const { return ok_; }
  // What the daemon and the stand-in said on standard error, for a failure message.
  std::string log() const { return slurp(dir_ / "bus.log") + slurp(dir_ / "mock.log"); }
  const std::string& address() const { return address_; }
  static std::string object(const std::string& name) { return "/org/freedesktop/UDisks2/" + name; }

  // The template's objects afresh, with no calls recorded.
  bool reset() {
    return call(object(""), "Reset", "", nullptr) >= 0 && waitFor([&] { return serviceUp(); });
  }

  // The names of the methods `path` received, in order (Mock.GetCalls).
  std::vector<std::string> calls(const std::string& path) {
    std::vector<std::string> names;
    sd_bus_message* reply = nullptr;
    // A marker entry keeps a failed query from looking like an object that received no calls.
    if (call(path, "GetCalls", "", &reply) < 0) return {"(GetCalls failed)"};
    if (sd_bus_message_enter_container(reply, 'a', "(tsav)") >= 0) {
      // Each entry is a timestamp, a method name and its arguments. Entering returns 0 at the end
      // of the array, which ends the loop. The arguments must be skipped, since sd-bus refuses to
      // leave a container with unread content.
      while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
        std::uint64_t when = 0;
        const char* name = nullptr;
        sd_bus_message_read(reply, "ts", &when, &name);
        names.push_back(name);
        sd_bus_message_skip(reply, "av");
        sd_bus_message_exit_container(reply);
      }
    }
    sd_bus_message_unref(reply);
    return names;
  }

  // `method` of `interface` on `path` answers with the D-Bus error `error`.
  bool refuse(const std::string& path, const std::string& interface, const std::string& method,
              const std::string& error) {
    const std::string code =
        "raise dbus.exceptions.DBusException('Not authorized to perform "
        "operation', name='" +
        error + "')";
    // The replacement takes one a{sv} dictionary and returns nothing, so it fits methods with that
    // signature.
    return call(path, "AddMethod", "sssss", nullptr, interface.c_str(), method.c_str(), "a{sv}", "",
                code.c_str()) >= 0;
  }

 private:
  static std::string templatePath() {
    const char* source = std::getenv("TARNLO_SOURCE_DIR");
    // Without the variable, the root is three parents up from this header: tests/support, then
    // tests, then the root.
    const std::filesystem::path root =
        source ? std::filesystem::path(source)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (root / "tools" / "udisks2_mock.py").string();
  }

  // Standard output is dropped, standard error kept in `errors` for log().
  static pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, bool searchPath,
                     const std::filesystem::path& errors) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The caller's entries precede the inherited ones, so a getenv() lookup meets them first.
    // Pointers are taken only once env is complete, because growing the vector can move its
    // strings.
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int rc = searchPath
                       ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                       : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // The condition is tested before the deadline, so it runs at least once, then about every 20 ms
  // for up to 20 seconds.
  template <class Condition>
  static bool waitFor(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Only a started connection is kept, so a failed attempt is retried on the next call. The
  // address and the client flag must be set before the start; the flag makes sd-bus send the Hello
  // that a message bus expects first.
  sd_bus* bus() {
    if (bus_ == nullptr) {
      sd_bus* b = nullptr;
      if (sd_bus_new(&b) < 0) return nullptr;
      if (sd_bus_set_address(b, address_.c_str()) < 0 || sd_bus_set_bus_client(b, 1) < 0 ||
          sd_bus_start(b) < 0) {
        sd_bus_unref(b);
        return nullptr;
      }
      bus_ = b;
    }
    return bus_;
  }

  // Asks the daemon rather than udisks2, so an absent service gives a plain false. On a failed
  // call has stays 0.
  bool serviceUp() {
    sd_bus* b = bus();
    if (b == nullptr) return false;
    sd_bus_message* reply = nullptr;
    int has = 0;
    const int r = sd_bus_call_method(b, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                     "org.freedesktop.UDisks2");
    if (r >= 0) sd_bus_message_read(reply, "b", &has);
    sd_bus_message_unref(reply);
    return has != 0;
  }

  // Returns a negative value on failure. D-Bus forbids a trailing slash except on the root path,
  // so object("") is sent as /org/freedesktop/UDisks2.
  template <class... Args>
  int call(const std::string& path, const char* method, const char* types, sd_bus_message** reply,
           Args... args) {
    sd_bus* b = bus();
    if (b == nullptr) return -1;
    std::string target = path;
    if (target.size() > 1 && target.back() == '/') target.pop_back();
    return sd_bus_call_method(b, "org.freedesktop.UDisks2", target.c_str(),
                              "org.freedesktop.DBus.Mock", method, nullptr, reply, types, args...);
  }

  TempDir dir_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  bool ok_ = false;
  sd_bus* bus_ = nullptr;
};

}  // namespace testsupport
