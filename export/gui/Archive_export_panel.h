#pragma once
// The dialog that converts an archive file (".rad") from disk into CSV files.
#include <memory>

#include "export/db_archive_exp.h"
#include "export/gui/Base_export_panel.h"
#include "export/gui/Multi_select_panel.h"

class TArch_exp_panel : public TBase_export_panel {
 public:
  // Asks for the file and opens it; with an error the dialog keeps only its caption and
  // buttons, apply disabled.
  // With `path` the file is taken as chosen; without, the user is asked for it.
  explicit TArch_exp_panel(QWidget* owner, const QString& path = {});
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
  std::unique_ptr<TSelectChannelsPanel> FSelectChan;
  Texp_channels FSelectData{};
};
