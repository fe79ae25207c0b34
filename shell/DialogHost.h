#pragma once
// What the window's dialog controllers need of the window: the workspace of the moment, the
// controls a dialog disables while it is open, and the window's way of speaking to the user.
// The controllers keep no pointer to the workspace, which a load replaces.
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TBasePanel;
class TDataPanel;
class TMainToolBar;

namespace shell {

class TDialogHost {
 public:
  virtual ~TDialogHost() = default;

  // The parent of every dialog the controllers open.
  virtual QWidget* DialogParent() = 0;
  virtual QWidget* ClientArea() const = 0;
  virtual TBasePanel* Workspace() const = 0;
  virtual TDataPanel* SidePanel() const = 0;
  virtual TMainToolBar* MainToolBar() const = 0;
  // While a dialog is open the controls behind it are disabled.
  virtual void SetDialogOpen(bool open) = 0;
  // Runs a command; an error it throws is logged and shown, never leaving the handler.
  virtual void RunCommand(const char* routine, const std::function<void()>& command) = 0;
  virtual void Tell(const QString& text) = 0;
  // The side panel's rows follow the workspace's device table again.
  virtual void SyncSidePanel() = 0;
  // 0 refresh, 1 previous screen, 2 next screen, 3 new screen; then the indicator.
  virtual void UpdateScreenIndicator(int mode) = 0;

 protected:
  TDialogHost() = default;
  TDialogHost(const TDialogHost&) = default;
  TDialogHost& operator=(const TDialogHost&) = default;
};

// A dialog reporting from its own handler goes after the handler has returned.
template <typename T>
void FreeLater(std::unique_ptr<T>& dialog) {
  if (dialog) dialog.release()->deleteLater();
}

}  // namespace shell
