#pragma once
// The dialog that converts an archive file (".rad") from disk into CSV files.
#include <memory>
#include <vector>

#include "export/db_archive_exp.h"
#include "export/gui/Base_export_panel.h"
#include "export/gui/Multi_select_panel.h"

// What the dialog opens with instead of asking: a file, a range within it and its channels.
struct TArchExportPreset {
  QString path;
  TTime_Interval range{};
  std::vector<int> channels;  // channel numbers; those the file does not hold are left out
};

class TArch_exp_panel : public TBase_export_panel {
 public:
  // Asks for the file and opens it; with an error the dialog keeps only its caption and
  // buttons, apply disabled.
  // With `path` the file is taken as chosen; without, the user is asked for it.
  explicit TArch_exp_panel(QWidget* owner, const QString& path = {});
  // Opens the preset's file with its range and channels filled in (export of what is shown).
  TArch_exp_panel(QWidget* owner, const TArchExportPreset& preset);
  ~TArch_exp_panel() override;

  TDB_Archive_exp* FDB_Arch() const { return static_cast<TDB_Archive_exp*>(FEngine.get()); }
  TSelectChannelsPanel* SelectChannels() const { return FSelectChan.get(); }
  const Texp_channels& SelectedChannels() const { return FSelectData; }

  void RunCmd() override;

 protected:
  bool OpenDBAndGetInfo() override;
  void CreateControlPanel(int top) override;
  void EnableControls(bool enabled) override;
  void TypeChanged(int index) override;

 private:
  void Build(const TArchExportPreset* preset);

  std::unique_ptr<TSelectChannelsPanel> FSelectChan;
  Texp_channels FSelectData{};
};
