#include "gui/fixed_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>

#ifdef TARNLO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

#ifdef TARNLO_HAVE_XCB
// The Motif window manager hints, as window managers read them.
constexpr std::uint32_t kHintFunctions = 1u << 0;
constexpr std::uint32_t kHintDecorations = 1u << 1;
constexpr std::uint32_t kFuncMove = 1u << 2;
constexpr std::uint32_t kFuncMinimize = 1u << 3;
constexpr std::uint32_t kFuncClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorTitle = 1u << 3;
constexpr std::uint32_t kDecorMenu = 1u << 4;
constexpr std::uint32_t kDecorMinimize = 1u << 5;

void writeHints(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr ||
      !window->testAttribute(Qt::WA_WState_Created))
    return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (reply == nullptr) return;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  // What Qt offers for the window's flags, less the resize and the maximise.
  const Qt::WindowFlags flags = window->windowFlags();
  std::uint32_t functions = kFuncMove;
  std::uint32_t decorations = kDecorBorder | kDecorTitle;
  if (flags & Qt::WindowSystemMenuHint) decorations |= kDecorMenu;
  if (flags & Qt::WindowMinimizeButtonHint) {
    functions |= kFuncMinimize;
    decorations |= kDecorMinimize;
  }
  if (flags & Qt::WindowCloseButtonHint) functions |= kFuncClose;
  const std::array<std::uint32_t, 5> hints{kHintFunctions | kHintDecorations, functions,
                                           decorations, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      atom, atom, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}
#else
void writeHints(QWidget*) {}
#endif

// Writes the hints as the window is shown: after Qt wrote its own (when it
// made the native window), before the window manager sees the window mapped.
class NoResizeHint final : public QObject {
 public:
  explicit NoResizeHint(QWidget* window) : QObject(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent())
      writeHints(static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

void ZEF_QtWindow_offerNoResize(QWidget* window) {
  static constexpr char kInstalled[] = "zefNoResizeHint";
  if (window == nullptr) return;
  if (!window->property(kInstalled).toBool()) {
    window->setProperty(kInstalled, true);
    window->installEventFilter(new NoResizeHint(window));
  }
  if (window->isVisible()) writeHints(window);
}

void ZEF_QtWindow_fixSize(QWidget* window, int width, int height) {
  if (window == nullptr) return;
  window->setFixedSize(width, height);
  ZEF_QtWindow_offerNoResize(window);
}
