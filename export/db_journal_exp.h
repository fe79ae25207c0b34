#pragma once
// Export engine for journal files (".rjd", or a downloaded ".tdb" holding a journal) and the
// journal CSV writer: one line per event with its number, time and readable text.
#include <sqlite3.h>

#include <functional>
#include <string>

#include "export/db_export_base.h"

// One slice of the journal writer; false on failure. close_db closes the engine's database
// once every row is written.
bool export_journal_to_csv(sqlite3* db, const std::string& db_path,
                           const TUser_Time_Interval& interval, TCsvDateFormat format,
                           Texp_csv_params& work, const std::function<bool()>& close_db);

class TDB_Journal_exp : public TDB_export {
 public:
  explicit TDB_Journal_exp(const std::string& path);
  ~TDB_Journal_exp() override { StopAndWait(); }

  void Create(const std::string& path) override;
  bool Get_Time_Interval() override;
  bool Set_exp_settings() override { return true; }
  void SetCsvTimeFormat(TCsvDateFormat format) override {
    FCsvTimeFormat = NormaliseFormat(format);
  }
  void ExportStep() override { Export_Journal_Data_To_CSV(); }
  void UpdateProgress(TExportThread* sender, int value) override;

  int32_t Rec_count() const { return FRec_count; }
  TCsvDateFormat CsvTimeFormat() const { return FCsvTimeFormat; }
  // value ÷ count × 100, rounded (0 when count is 0).
  static int ProgressPercent(int value, int count);

 protected:
  void Export_Journal_Data_To_CSV();

 private:
  static TCsvDateFormat NormaliseFormat(TCsvDateFormat format);

  int32_t FRec_count = 0;
  TCsvDateFormat FCsvTimeFormat = DATE_TIME_MSEC;
};
