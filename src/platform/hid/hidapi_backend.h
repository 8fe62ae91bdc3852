// The HidBackend over hidapi (hidraw on Linux; hidapi also serves Windows
// and macOS). hidapi moves a report without its id byte when the device uses
// unnumbered reports, as these devices do; the backend puts the id byte back
// so the transport always sees the protocol's 65-byte reports. Reads and
// writes both keep the time limit they are given: hidapi bounds reads
// itself, and a write that the system does not finish in time is left to a
// helper thread while the link counts as broken.
#pragma once

#include <memory>

#include "machine/hid/hid_backend.h"

// Null when hidapi cannot be initialised.
std::unique_ptr<HidBackend> ZEF_HidBackend_createHidapi();
