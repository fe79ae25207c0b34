#pragma once
// Export engine for archive files (".rad", or a downloaded ".tdb" holding an archive): one
// CSV file per channel, or one file per group of channels with the same sample period.
#include <string>
#include <vector>

#include "export/db_export_base.h"

class TDB_Archive_exp : public TDB_export {
 public:
  explicit TDB_Archive_exp(const std::string& path);
  ~TDB_Archive_exp() override { StopAndWait(); }

  void Create(const std::string& path) override;
  bool Get_Time_Interval() override;
  void CopyChannels(Texp_channels&) const override {}
  bool Set_exp_settings() override;
  void SetCsvTimeFormat(TCsvDateFormat format) override;
  void ExportStep() override { Exec_Export(); }
  void UpdateProgress(TExportThread* sender, int value) override;

  // "1: name;2: name;..." of all channels (UTF-8, for the panels).
  const std::string& Chan_names() const { return FChNames; }
  // The name of each channel of Channels(), in the same order (empty when the file has none).
  const std::vector<std::string>& Chan_name_list() const { return FChNameList; }
  const Texp_channels& Channels() const { return FChannels; }
  const Texp_channels& User_Channels() const { return FUser_Channels; }
  void SetUser_Channels(const Texp_channels& channels) { FUser_Channels = channels; }
  const Tparams_for_arch_data_export& exp_params() const { return Fexp_params; }
  const TPeriodGroups& TaskGroup() const { return FTaskGroup; }
  const Tparams_for_arch_data_export& ExpParamsOne() const { return FExpParamsOne; }

 protected:
  void Exec_Export();
  void ReleaseWork() override;
  std::vector<const TExportOutput*> Outputs() const override {
    return {&FWork_csv.out, &FWorkExpGroup.out, &FWork_csv_one.out};
  }

  Tparams_for_arch_data_export Fexp_params{};
  Tparams_for_arch_data_export FExpParamsOne{};
  std::string FChNames;
  std::vector<std::string> FChNameList;
};
