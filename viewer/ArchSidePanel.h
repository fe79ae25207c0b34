#pragma once
// TSidePanel: the viewer's side panel: the file to open, the choice of its channels and the
// view, print and export commands.
#include <QString>
#include <functional>

#include "records/ExchangeRecords.h"
#include "viewer/BuildGroupDialog.h"
#include "viewer/ViewArch_Widget_panel.h"
#include "widgets/GroupButton.h"
#include "widgets/PaintBtn.h"

enum TArchViewRegim { F_FILE, F_DATABASE, F_DEVICE };

class TSidePanel : public TArchView_Widget_panel {
 public:
  explicit TSidePanel(QWidget* owner);
  ~TSidePanel() override;

  // The chooser of the open file's channels (created anew for every file).
  void ShowChannels(const QString& items, Texec_task* out, const Texp_channels* in);
  void HideChannels();
  TBuildGroupPanel* Chooser() { return FChannelsSelect; }
  TDT_btn& BtnOpenFile() { return btnOpenFile; }
  TDT_btn& BtnRunQuery() { return btnRunQuery; }
  TDT_btn& BtnRunPrintDlg() { return btnRunPrintDlg; }
  TDT_btn& BtnExportCsv() { return btnExportCsv; }
  // The folder the file dialog starts in: the first line of "settings/last_db_dir.ini".
  static QString LastFolder();
  static void StoreLastFolder(const QString& file_path);
  // The file dialog's filter: both spellings of the extension (files from FAT sticks).
  static QString FileFilter();
  void OpenFileDialog();

  std::function<void(const QString& path)> onSendPathToDB;
  std::function<void()> onRunQuery, onRunPrintDlg, onExportCsv;
  std::function<void(TArchViewRegim)> onChangeRegim;

 protected:
  void PaintArch() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  void SelectionChanged();
  TMultiButtonPanel* FSelectRegim_panel = nullptr;
  TArchViewRegim FRegim = F_FILE;
  TBuildGroupPanel* FChannelsSelect = nullptr;
  TDT_btn btnOpenFile, btnRunQuery, btnRunPrintDlg, btnExportCsv;
};
