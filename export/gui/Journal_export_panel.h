#pragma once
// The dialog that converts a journal file (".rjd") from disk into a CSV file.
#include "export/db_journal_exp.h"
#include "export/gui/Base_export_panel.h"

class TJournal_exp_panel : public TBase_export_panel {
 public:
  explicit TJournal_exp_panel(QWidget* owner);
  ~TJournal_exp_panel() override;

  TDB_Journal_exp* FDB_Jour() const { return static_cast<TDB_Journal_exp*>(FEngine.get()); }
  void RunCmd() override;

 protected:
  bool OpenDBAndGetInfo() override;
  void CreateControlPanel(int top) override;
  void EnableControls(bool enabled) override;
  void TypeChanged(int index) override;
};
