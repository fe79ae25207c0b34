#pragma once
// The remote archive dialog: the logger's archive ranges, channels, and whether the download
// is stored as an archive file or converted to CSV files.
#include <memory>

#include "export/db_archive_exp.h"
#include "export/gui/Multi_select_panel.h"
#include "export/gui/Remote_exp_panel.h"
#include "widgets/SelectTextPanel.h"

class TRemoteArchExpPanel : public TRemoteExpPanel {
 public:
  explicit TRemoteArchExpPanel(QWidget* owner);
  ~TRemoteArchExpPanel() override;

  // The ranges the logger reported (the count is taken as at most 32).
  void SetArchRangeList(const TArch_time_ranges* ranges);
  // "1: Оперативный архив;" and "n: from   to;" for each further entry.
  static QString RangeChoices(const TArch_time_ranges& ranges);

  TSelectTextPanel* RangePanel() const { return FRangePanel.get(); }
  TSelectChannelsPanel* SelectChannels() const { return FSelectChan.get(); }
  TDB_Archive_exp* FDB_Arch() const { return static_cast<TDB_Archive_exp*>(FEngine.get()); }
  const Texp_channels& SelectedChannels() const { return FChannels; }

 protected:
  void CreateControlPanel(int top) override;
  void EnableControls(bool enabled) override;
  void TypeChanged(int index) override;
  bool FillParams() override;
  bool StoreInsteadOfConvert() const override { return FExportType == ET_DB_ARCHIVE; }
  std::unique_ptr<TDB_export> MakeEngine(const std::string& path) const override;
  void ConfigureEngine(TDB_export& engine) override;
  const char* EngineName() const override { return "FDB_Arch"; }
  const char* Unit() const override { return "Remote_arch_exp_panel"; }
  void OnEngineProgress(int value) override;

 private:
  void ChooseRange(int index);

  std::unique_ptr<TSelectChannelsPanel> FSelectChan;
  std::unique_ptr<TSelectTextPanel> FRangePanel;
  Texp_channels FAllChannels{};
  Texp_channels FChannels{};
  TArch_time_ranges FRangesList{};
  QString FRangeSpSource;
};
