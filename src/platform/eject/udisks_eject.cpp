/*
 * Ejects a drive by asking udisks2 over D-Bus. It connects, fetches the block objects in a single
 * call, finds the one for the given device, unmounts the file systems that share its drive and
 * then ejects the drive. The parsers walk one message with a shared read position, so each must
 * consume exactly its own value before the next can read. Failures come back as text for the user,
 * and a failed step ends the whole operation.
 */
#include "platform/eject/udisks_eject.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kRoot = "/org/freedesktop/UDisks2";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";

struct BusRelease {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using BusPtr = std::unique_ptr<sd_bus, BusRelease>;
using MessagePtr = std::unique_ptr<sd_bus_message, BusRelease>;

// An sd_bus_error freed when it goes.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
  // Expects the negative errno an sd-bus call returned. The error sent by the service is
  // preferred, as it says more than the errno text.
  std::string text(int r) const {
    if (sd_bus_error_is_set(&error)) {
      return std::string(error.name) + (error.message ? std::string(": ") + error.message : "");
    }
    return std::strerror(-r);
  }
};

// What eject needs of one of udisks2's block objects.
struct Block {
  std::string object;
  std::string device;  // "/dev/sdb1"
  std::string drive;   // the drive's object, "/" when none
  bool filesystem = false;
  std::vector<std::string> mountPoints;
};

// A bytestring property ("ay", zero-terminated by udisks2) as text.
int readBytestring(sd_bus_message* m, std::string& out) {
  // Points into the message and is copied below, so the text outlives the reply.
  const void* data = nullptr;
  std::size_t size = 0;
  const int r = sd_bus_message_read_array(m, 'y', &data, &size);
  if (r < 0) return r;
  out.assign(static_cast<const char*>(data), size);
  while (!out.empty() && out.back() == '\0') out.pop_back();
  // Callers rely on the distinction between above 0 for a string read and 0 for the end of the
  // enclosing array; it ends the MountPoints loop.
  return r;
}

// The variant's contents when it holds `signature`; otherwise it is skipped
// (a property of another type than udisks2's is not the one we know).
template <class Read>
int readVariant(sd_bus_message* m, const char* signature, Read read) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  if (r < 0) return r;
  if (type != SD_BUS_TYPE_VARIANT || contents == nullptr ||
      std::string_view(contents) != signature) {
    // Skipping still moves past the value. Without it the dict entry could not be exited and the
    // rest of the reply would be unreadable.
    return sd_bus_message_skip(m, "v");
  }
  if ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, signature)) < 0) return r;
  if ((r = read(m)) < 0) return r;
  // sd-bus refuses to leave a container with unread contents, so read has to consume the whole
  // value.
  return sd_bus_message_exit_container(m);
}

// One interface's a{sv} of a block object.
int readProperties(sd_bus_message* m, std::string_view interface, Block& block) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  // Entering gives above 0 for an entry, 0 at the end of the array and a negative errno on
  // failure. The loop stops on both of the latter, so r is tested again after it.
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read(m, "s", &name)) < 0) return r;
    const std::string_view property = name;
    if (interface == kBlock && property == "Device") {
      r = readVariant(m, "ay", [&](sd_bus_message* v) { return readBytestring(v, block.device); });
    } else if (interface == kBlock && property == "Drive") {
      r = readVariant(m, "o", [&](sd_bus_message* v) {
        const char* path = nullptr;
        const int q = sd_bus_message_read(v, "o", &path);
        if (q >= 0) block.drive = path;
        return q;
      });
    } else if (interface == kFilesystem && property == "MountPoints") {
      r = readVariant(m, "aay", [&](sd_bus_message* v) {
        int q = sd_bus_message_enter_container(v, SD_BUS_TYPE_ARRAY, "ay");
        if (q < 0) return q;
        std::string point;
        while ((q = readBytestring(v, point)) > 0) block.mountPoints.push_back(point);
        if (q < 0) return q;
        return sd_bus_message_exit_container(v);
      });
    } else {
      // Properties that are not needed must be stepped over as well, or the exit below fails.
      r = sd_bus_message_skip(m, "v");
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// Every object of udisks2 that has the Block interface.
ZEF_Result<std::vector<Block>> blocks(sd_bus* bus) {
  BusError error;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, kService, kRoot, "org.freedesktop.DBus.ObjectManager",
                             "GetManagedObjects", &error.error, &raw, "");
  // Takes ownership before r is tested, so the reply is released on every return.
  MessagePtr reply(raw);
  if (r < 0) return ZEF_Failure{"udisks2 cannot be asked for its drives: " + error.text(r)};
  sd_bus_message* m = reply.get();
  std::vector<Block> out;
  // Returns a negative errno from any depth, which leaves one place to turn it into a failure
  // message.
  const auto parse = [&]() -> int {
    int q = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    if (q < 0) return q;
    while ((q = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
      Block block;
      bool isBlock = false;
      const char* object = nullptr;
      if ((q = sd_bus_message_read(m, "o", &object)) < 0) return q;
      block.object = object;
      if ((q = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}")) < 0) return q;
      while ((q = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
        const char* interface = nullptr;
        if ((q = sd_bus_message_read(m, "s", &interface)) < 0) return q;
        // Gathered over the interfaces of the object, whatever their order. Whether it is a block
        // is known for certain only after the last one, so properties are collected first and the
        // object is kept or dropped at the end.
        isBlock = isBlock || std::string_view(interface) == kBlock;
        block.filesystem = block.filesystem || std::string_view(interface) == kFilesystem;
        if ((q = readProperties(m, interface, block)) < 0) return q;
        if ((q = sd_bus_message_exit_container(m)) < 0) return q;
      }
      if (q < 0) return q;
      // Two containers close here, the array of interfaces and then the object's own dict entry.
      if ((q = sd_bus_message_exit_container(m)) < 0) return q;
      if ((q = sd_bus_message_exit_container(m)) < 0) return q;
      if (isBlock) out.push_back(std::move(block));
    }
    if (q < 0) return q;
    return sd_bus_message_exit_container(m);
  };
  if ((r = parse()) < 0) {
    return ZEF_Failure{std::string("udisks2's list of drives cannot be read: ") +
                       std::strerror(-r)};
  }
  return out;
}

// A method of udisks2 that takes only an options a{sv}, called with none.
std::optional<std::string> callWithNoOptions(sd_bus* bus, const std::string& object,
                                             const char* interface, const char* method) {
  BusError error;
  sd_bus_message* raw = nullptr;
  // The 0 is the number of entries in the options array.
  const int r = sd_bus_call_method(bus, kService, object.c_str(), interface, method, &error.error,
                                   &raw, "a{sv}", 0);
  sd_bus_message_unref(raw);
  // The result is the reason for a failure, and no value means success, so callers enter their if
  // on an error.
  if (r < 0) return error.text(r);
  return std::nullopt;
}

ZEF_Result<BusPtr> connect(const ZEF_UdisksOptions& options) {
  sd_bus* raw = nullptr;
  int r = 0;
  if (options.busAddress.empty()) {
    r = sd_bus_open_system(&raw);
  } else if ((r = sd_bus_new(&raw)) >= 0) {
    // The address must be set before the start, and the client flag makes sd-bus say hello to the
    // bus, which a message bus requires before other calls.
    if ((r = sd_bus_set_address(raw, options.busAddress.c_str())) >= 0 &&
        (r = sd_bus_set_bus_client(raw, 1)) >= 0) {
      r = sd_bus_start(raw);
    }
  }
  // Owns the bus before r is tested, so a connection that was only partly set up is released too.
  BusPtr bus(raw);
  if (r < 0) {
    return ZEF_Failure{std::string("the system bus cannot be reached: ") + std::strerror(-r)};
  }
  // A desktop session's agent may ask the user for a password.
  (void)sd_bus_set_allow_interactive_authorization(bus.get(), 1);
  return bus;
}

}  // namespace

ZEF_Result<int> ZEF_Udisks_eject(const std::string& device, const ZEF_UdisksOptions& options) {
  ZEF_Result<BusPtr> bus = connect(options);
  if (!bus) return ZEF_Failure{bus.error()};
  ZEF_Result<std::vector<Block>> all = blocks(bus->get());
  if (!all) return ZEF_Failure{all.error()};

  // udisks2 names the kernel's node; the drive list may have given a link to it.
  std::error_code ec;
  // When the path cannot be resolved, ec is set and only the name as given is compared.
  const std::filesystem::path real = std::filesystem::canonical(device, ec);
  const Block* self = nullptr;
  for (const Block& block : *all) {
    // self points into all, which must stay unchanged while it is used.
    if (block.device == device || (!ec && block.device == real.string())) self = &block;
  }
  if (self == nullptr) return ZEF_Failure{"udisks2 does not know " + device};
  // udisks2 gives "/" for a block device without a drive, such as a loop device, and there is
  // nothing to eject then.
  if (self->drive.empty() || self->drive == "/") {
    return ZEF_Failure{"udisks2 has no drive behind " + device};
  }
  const std::string drive = self->drive;

  int unmounted = 0;
  for (const Block& block : *all) {
    // Takes in the sibling partitions, not just the device asked for. Blocks that are not mounted
    // are passed over, since udisks2 would answer their unmount with an error.
    if (block.drive != drive || !block.filesystem || block.mountPoints.empty()) continue;
    if (auto why = callWithNoOptions(bus->get(), block.object, kFilesystem, "Unmount")) {
      // Returns before the eject, so a busy file system keeps the drive in place. Those unmounted
      // earlier in the loop stay unmounted.
      return ZEF_Failure{"udisks2 refused to unmount " + block.mountPoints.front() + ": " + *why};
    }
    ++unmounted;
  }
  // Eject belongs to the drive object, so it goes to that path and not to the block's.
  if (auto why = callWithNoOptions(bus->get(), drive, kDrive, "Eject")) {
    return ZEF_Failure{"udisks2 refused to eject " + device + ": " + *why};
  }
  // Counts blocks, not mount points: one partition mounted in two places adds 1. A result of 0 is
  // still a success, with nothing to unmount.
  return unmounted;
}
