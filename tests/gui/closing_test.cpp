// Closing the window while a worker waits on a server: the worker ends with
// the window, nothing is written and no box opens over the window that has
// gone. (The write itself still refuses the close: main_window_test.)
#include <gtest/gtest.h>

#include "app/window_layer.h"
#include "support/gui_app.h"
#include "support/index_server.h"
#include "support/local_http_server.h"

namespace {

using guitest::BoxAnswerer;
using guitest::GuiApp;
using guitest::GuiOptions;
using guitest::IndexServer;
using guitest::waitFor;

// Far below what the servers below would keep a worker waiting (a minute
// and more), so a wait that runs into it means the worker was not stopped.
constexpr int kWellBeforeTheServer = 10000;

TEST(Closing, DuringAPackageDownloadEndsTheJobWithoutAWriteOrABox) {
  // The package comes from a server that sends its head and a little, then
  // nothing for a minute.
  std::unique_ptr<testsupport::LocalHttpServer> slow = testsupport::LocalHttpServer::fixture();
  ASSERT_NE(slow, nullptr);
  IndexServer index("7\n" + slow->url("/silent/100000/100") + "\n");
  ASSERT_TRUE(index.listening());
  GuiOptions options;
  options.indexUrl = index.url();
  GuiApp gui(options);
  std::shared_ptr<ZEF_SimHidDevice> device = gui.addHid("sim-hid:closing");
  ASSERT_TRUE(gui.start());
  BoxAnswerer boxes;
  ASSERT_TRUE(waitFor([&] { return gui.enabled(ZEF_ID_UPDATE); }));
  const std::uint64_t reportsBefore = device->hostReports();

  gui.click(ZEF_ID_UPDATE);
  // The download's tick has written its caption once.
  ASSERT_TRUE(
      waitFor([&] { return gui.text(ZEF_ID_PROGRESS_TEXT).startsWith("Updated percent"); }));
  EXPECT_TRUE(gui.view()->close());
  ASSERT_TRUE(
      waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }, kWellBeforeTheServer));
  guitest::pump(100);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(gui.app().state().updating.load(), 0);
  EXPECT_EQ(device->hostReports(), reportsBefore);
}

TEST(Closing, WhileTheVersionQueryWaitsEndsTheQuery) {
  IndexServer index("7\nhttp://127.0.0.1:1/p.kpx\n");
  ASSERT_TRUE(index.listening());
  index.hold();
  GuiOptions options;
  options.indexUrl = index.url();
  GuiApp gui(options);
  gui.addHid("sim-hid:query");
  ASSERT_TRUE(gui.start());
  ASSERT_TRUE(waitFor([&] { return index.requests() == 1; }));
  EXPECT_EQ(gui.app().mainWindow().runningWorkers(), 1);
  EXPECT_TRUE(gui.view()->close());
  ASSERT_TRUE(
      waitFor([&] { return gui.app().mainWindow().runningWorkers() == 0; }, kWellBeforeTheServer));
  EXPECT_EQ(gui.app().state().online.version(), -1);
  index.release();
}

}  // namespace
