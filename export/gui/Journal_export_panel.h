#pragma once
// The dialog that converts a journal file (".rjd") from disk into a CSV file.
#include "export/db_journal_exp.h"
#include "export/gui/Base_export_panel.h"

class TJournal_exp_panel : public TBase_export_panel {
 public:
  // With `path` the file is taken as chosen; without, the user is asked for it.
  explicit TJournal_exp_panel(QWidget* owner, const QString& path = {});
  ~TJournal_exp_panel() override;

  void RunCmd() override;

 protected:
  bool OpenDBAndGetInfo() override;
  void CreateControlPanel(int top) override;
  void TypeChanged(int index) override;
};
