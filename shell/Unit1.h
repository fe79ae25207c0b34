#pragma once
// The main window: owns the long-lived objects and routes commands between them. Its
// handlers live in files by concern: Unit1.cpp builds the window, Unit1Start.cpp starts and
// closes the program.
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <memory>

class QCloseEvent;
class TMainMenu;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Client area below the menu bar, and the tool strip across its top.
  static constexpr int kClientWidth = 951;
  static constexpr int kClientHeight = 582;
  static constexpr int kToolStripHeight = 36;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TMainMenu& MainMenu() const { return *FMainMenu; }
  // The strip the two toolbars cover.
  QWidget* ToolStrip() const { return FToolStrip; }
  // Below the tool strip: the side panel and the workspace live here.
  QWidget* ClientArea() const { return FClientArea; }

  const QList<QPixmap>& MainToolBarImages() const { return icons_main_tool_bar; }
  const QList<QPixmap>& ArchToolBarImages() const { return icon_arch_tool_bar; }

  // Enables or disables together everything a dialog drawn inside the window must keep the
  // user away from: the tool strip and every top-level menu.
  void SetControlsEnabled(bool flag);

  // Makes sure the settings folder under the base folder exists and logs the outcome.
  static bool Init_app_settings();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateWindowResources();
  void FormCreate();
  void FormCloseQuery();

  std::unique_ptr<TMainMenu> FMainMenu;
  QWidget* FToolStrip = nullptr;   // owned by the window
  QWidget* FClientArea = nullptr;  // owned by the window
  QList<QPixmap> icons_main_tool_bar;
  QList<QPixmap> icon_arch_tool_bar;
  bool FCloseLogged = false;
};
