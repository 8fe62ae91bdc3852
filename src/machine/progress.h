// The progress sink that every machine reports its transferred bytes into.
// It turns byte counts into hundredths of a percent and calls the window's
// progress function at most once per 4096 bytes, so a transfer may report
// after every 64-byte HID report without flooding the window. A package
// writer counts a whole package (mode 2); a single transfer can count itself
// (mode 1) through the per-transfer hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ZEF_MachineManager;
struct ZEF_Progress;

enum ZEF_ProgressEvent : int {
  ZEF_PROGRESS_START = 0,    // value is the full scale, 10000
  ZEF_PROGRESS_ADVANCE = 1,  // value is done * 10000 / total
};

enum ZEF_ProgressMode : std::int32_t {
  ZEF_PROGRESS_SILENT = 0,
  ZEF_PROGRESS_PER_TRANSFER = 1,
  ZEF_PROGRESS_PER_PACKAGE = 2,
};

// Events of one memory transfer reported through ZEF_Progress_onTransfer.
enum ZEF_TransferEvent : int {
  ZEF_TRANSFER_BEGIN = 0,   // size = its length
  ZEF_TRANSFER_REPORT = 1,  // bytes = bytes moved by that report
  ZEF_TRANSFER_END = 2,
};

inline constexpr std::uint32_t kZEF_ProgressScale = 10000;
// The callback runs at most once per this many bytes.
inline constexpr std::uint32_t kZEF_ProgressStep = 4096;

// Runs on whichever thread performs the transfer.
using ZEF_ProgressCallback = std::function<void(std::uintptr_t user, ZEF_Progress& sink, int event,
                                                std::uint32_t value, std::uint32_t startTick)>;

struct ZEF_Progress {
  ZEF_MachineManager* owner = nullptr;
  // Shown in front of the percentage; writers clear it when they start.
  std::u16string stepText;
  ZEF_ProgressCallback callback;
  std::uintptr_t callbackUser = 0;
  std::int32_t mode = ZEF_PROGRESS_SILENT;
  std::uint32_t total = 0;
  std::uint32_t reportedAt = 0;
  std::uint32_t done = 0;
  std::uint32_t lastValue = 0;
  std::uint32_t startTick = 0;
  // Asked by a writer at its safe points (before each data region and before
  // the program): true stops the write there with that step's failure code,
  // so an interrupted write never ends inside a region. Empty: never.
  std::function<bool()> stopRequested;
};

// Step texts are cut to this many code units.
inline constexpr std::size_t kZEF_ProgressStepTextCapacity = 255;

// Each does nothing with a null sink.
void ZEF_Progress_start(ZEF_Progress* sink, std::uint32_t total);
void ZEF_Progress_advance(ZEF_Progress* sink, std::uint32_t bytes);
void ZEF_Progress_finish(ZEF_Progress* sink);
void ZEF_Progress_setStepText(ZEF_Progress* sink, std::u16string_view text);
// The sink's stopRequested, false without a sink or a function.
[[nodiscard]] bool ZEF_Progress_stopRequested(const ZEF_Progress* sink);
// The hook through which one memory transfer reports; what it does depends
// on the sink's mode.
void ZEF_Progress_onTransfer(ZEF_Progress* sink, int event, std::uint32_t bytes,
                             std::uint32_t size);
