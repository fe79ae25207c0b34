#pragma once
// The dialogs that rearrange what the screens show: the screen dialog (add, copy, move and
// delete screens) and a pane's source dialog. Apply works on the workspace of the moment and
// finds a pane again by its id, since it may have gone while the dialog was open.
#include <QIcon>
#include <QList>
#include <memory>
#include <vector>

class TChildPanel;
class TScreenSettingsDlg;
class TViewSourceDlg;
struct TDeviceItems;

namespace shell {

class TDialogHost;

class TScreenController {
 public:
  explicit TScreenController(TDialogHost& host);
  ~TScreenController();
  TScreenController(const TScreenController&) = delete;
  TScreenController& operator=(const TScreenController&) = delete;

  TScreenSettingsDlg* ScreenDialog() const { return screens_.get(); }
  TViewSourceDlg* SourceDialog() const { return source_.get(); }

  void OpenScreenDialog();
  // Turns the screens into the dialog's list: panes of deleted screens go, moved screens take
  // their new numbers, new screens get one full pane, copies copy their source's panes.
  void ApplyScreenDialog(const TScreenSettingsDlg& dlg);
  void OpenSourceDialog(TChildPanel* pane);
  // The dialogs belong to the workspace they were opened on.
  void WorkspaceReplaced();

 private:
  std::vector<TDeviceItems> DeviceItems() const;
  void CloseSourceDialog();
  void CloseScreenDialog();

  TDialogHost& host_;
  std::unique_ptr<TViewSourceDlg> source_;
  std::unique_ptr<TScreenSettingsDlg> screens_;
  QList<QIcon> dialog_images_;
};

}  // namespace shell
