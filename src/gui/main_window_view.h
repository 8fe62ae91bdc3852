// The main window's widgets: every control of the window in its order, at
// its place in client coordinates, with its id as objectName ("ctl100" …;
// the two frames without an id are "ctlNetFrame" and "ctlFileFrame"), and
// the window's own events (the three buttons, the close box, the context
// menu with the brand code, a file dropped onto it) handed to the
// controller. What the controls show is the window layer's business.
#pragma once

#include <QFont>
#include <QWidget>
#include <filesystem>
#include <map>

class QMenu;
class QMimeData;
class ZEF_MainWindow;

class ZEF_QtMainWindowView final : public QWidget {
  Q_OBJECT

 public:
  ZEF_QtMainWindowView(ZEF_MainWindow& controller, const QFont& font);

  // The control with that id, or null (control 100 without an index URL).
  QWidget* control(int id) const;
  // Where the window goes: centred on the primary screen.
  void placeCentred();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A package dropped onto the window is chosen as Open would choose it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static std::filesystem::path droppedFile(const QMimeData* data);
  void build(int top, bool online);
  void chooseFile();
  // The menu's actions as the controller's items stand now.
  void fillMenu();

  ZEF_MainWindow& controller_;
  std::map<int, QWidget*> controls_;
  QMenu* menu_ = nullptr;
};
