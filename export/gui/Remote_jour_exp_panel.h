#pragma once
// The remote journal dialog: the logger's journal range and a CSV file of its events.
#include "export/db_journal_exp.h"
#include "export/gui/Remote_exp_panel.h"

class TRemoteJourExpPanel : public TRemoteExpPanel {
 public:
  explicit TRemoteJourExpPanel(QWidget* owner);
  ~TRemoteJourExpPanel() override;


 protected:
  void CreateControlPanel(int top) override;
  void TypeChanged(int index) override;
  bool FillParams() override;
  std::unique_ptr<TDB_export> MakeEngine(const std::string& path) const override;
  void ConfigureEngine(TDB_export&) override {}
  const char* EngineName() const override { return "FDB_Jour"; }
  const char* Unit() const override { return "Remote_jour_exp_panel"; }
  void OnEngineProgress(int value) override;
  void NameDatabaseForConversion() override;
};
