// A scripted dashcam tool behind the tool-window seam: when its window
// shows up after a launch, which click writes the output (built from the
// tool folder's "CodeRes" files, so a test sees what went in), and every
// call it got. Windows close at once on a close request; a test can also
// close one as a user would.
#pragma once

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "machine/ait/tool_window.h"
#include "support/temp_dir.h"

namespace testsupport {

class FakeToolWindows : public ZEF_ToolWindows {
 public:
  static constexpr ZEF_ToolWindow kFirstWindow = 100;
  static constexpr std::u16string_view kTitle = u"AIT DownloadTool  4.2.4.3";
  static constexpr std::u16string_view kPathPrefix = u"TOOL:";

  // The script.
  bool launchWorks = true;
  // Title searches after a launch that still find nothing; -1: the window never shows.
  int looksBeforeWindow = 0;
  // The click (1 for the first) that writes the output; 0: none does.
  int answerClick = 1;
  bool hasControls = true;
  bool firstStart = false;
  bool environmentRuns = true;  // mayHaveOpenWindows
  std::string windowTrouble;    // windowProblem

  // What happened.
  struct Call {
    std::string what;  // launch, find, exists, hide, child, settext, click, close
    ZEF_ToolWindow window = 0;
    int id = 0;
    std::u16string text;
  };
  std::vector<Call> calls;
  std::filesystem::path launchedProgram;

  bool launch(const std::filesystem::path& program, const std::filesystem::path& folder) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"launch", 0, 0, program.u16string()});
    launchedProgram = program;
    folder_ = folder;
    if (!launchWorks) return false;
    pendingLooks_ = looksBeforeWindow;
    pending_ = true;
    firstStart = false;
    return true;
  }
  bool needsFirstStart() override { return firstStart; }
  std::string windowProblem() override { return windowTrouble; }
  bool mayHaveOpenWindows() override { return environmentRuns && !firstStart; }
  std::vector<ZEF_ToolWindow> findByTitle(std::u16string_view part) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"find", 0, 0, std::u16string(part)});
    if (pending_ && pendingLooks_ >= 0) {
      if (pendingLooks_ == 0) {
        open_.push_back(next_++);
        pending_ = false;
      } else {
        --pendingLooks_;
      }
    }
    if (kTitle.find(part) == std::u16string_view::npos) return {};
    return open_;
  }
  bool exists(ZEF_ToolWindow window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"exists", window, 0, {}});
    return isOpen(window);
  }
  bool hide(ZEF_ToolWindow window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"hide", window, 0, {}});
    return isOpen(window);
  }
  ZEF_ToolWindow child(ZEF_ToolWindow parent, int id) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"child", parent, id, {}});
    if (!hasControls || !isOpen(parent) || (id != 1038 && id != 1039)) return 0;
    return parent * 10000 + static_cast<ZEF_ToolWindow>(id);
  }
  bool setText(ZEF_ToolWindow control, std::u16string_view text) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"settext", control, 0, std::u16string(text)});
    if (control % 10000 != 1039) return false;
    field_ = text;
    return true;
  }
  bool postClick(ZEF_ToolWindow button, int id) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"click", button, id, {}});
    ++clicks_;
    if (answerClick != 0 && clicks_ >= answerClick) writeOutput();
    return true;
  }
  bool close(ZEF_ToolWindow window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls.push_back({"close", window, 0, {}});
    const bool was = isOpen(window);
    std::erase(open_, window);
    return was;
  }
  std::u16string toolPath(const std::filesystem::path& path) override {
    return std::u16string(kPathPrefix) + path.u16string();
  }

  // The user closes the tool's window.
  void closeByUser(ZEF_ToolWindow window) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase(open_, window);
  }
  // A window of another run left open, as a launch would show it.
  ZEF_ToolWindow openLeftover() {
    std::lock_guard<std::mutex> guard(lock_);
    open_.push_back(next_++);
    return open_.back();
  }
  int count(std::string_view what) const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == what; }));
  }
  std::vector<ZEF_ToolWindow> openWindows() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
  }

  // The output's form: each CodeRes file (name order) as "NAME SIZE\n" and its bytes.
  static std::vector<std::uint8_t> imageOf(const std::filesystem::path& codeRes) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(codeRes, error)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> image;
    for (const auto& f : files) {
      const std::vector<std::uint8_t> bytes = readFile(f);
      const std::string head =
          f.lexically_relative(codeRes).string() + " " + std::to_string(bytes.size()) + "\n";
      image.insert(image.end(), head.begin(), head.end());
      image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
  }

 private:
  bool isOpen(ZEF_ToolWindow w) const {
    return std::find(open_.begin(), open_.end(), w) != open_.end();
  }

  void writeOutput() {
    const std::u16string_view field = field_;
    if (!field.starts_with(kPathPrefix)) return;  // not a path in the tool's form
    const std::filesystem::path target(std::u16string(field.substr(kPathPrefix.size())));
    writeBytes(target, imageOf(folder_ / "CodeRes"));
  }

  mutable std::mutex lock_;
  std::filesystem::path folder_;
  std::vector<ZEF_ToolWindow> open_;
  ZEF_ToolWindow next_ = kFirstWindow;
  int pendingLooks_ = 0;
  bool pending_ = false;
  int clicks_ = 0;
  std::u16string field_;
};

}  // namespace testsupport
