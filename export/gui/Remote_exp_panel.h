#pragma once
// The base of the remote download dialogs: the user picks a range of what the logger holds,
// the dialog hands the download parameters to the workspace, shows the link's progress, and
// once the database file has arrived stores it or converts it with the export engine.
#include <functional>
#include <string>
#include <string_view>

#include "devices/DownloadTypes.h"
#include "export/gui/Base_export_panel.h"

// A serial number (from a logger or a file) as part of a folder or file name: letters, digits
// and "-" only ("unknown" when nothing is left).
std::string SafeSerial(std::string_view serial);
// `stem` + `ext` when no such file exists, else the first free of stem_2 + ext, stem_3 + ext …
std::string FreeFileName(const std::string& stem, const std::string& ext);
// "copy_a_" + serial + "_" + from as "mm_dd-hh_nn" + "_" + to as "mm_dd-hh_nn".
std::string StoredArchiveStem(const std::string& safe_serial, int32_t from, int32_t to);
// "Dev" + serial + "_J_" + from + "-" + to, times as "mm_dd-hh_nn": the journal CSV file.
std::string JournalCsvStem(const std::string& safe_serial, int32_t from, int32_t to);

class TRemoteExpPanel : public TBase_export_panel {
 public:
  using TSendExpParams = std::function<void(TRemoteExpPanel*, Tparams_for_arch_data_export*)>;

  explicit TRemoteExpPanel(QWidget* owner);
  ~TRemoteExpPanel() override;

  // Bound by the main window to the workspace, which starts the download.
  TSendExpParams Fsend_exp_params;
  void set_SerialNumber(const std::string& serial) { FSerialNumber = serial; }
  const std::string& SerialNumber() const { return FSerialNumber; }

  // The range the logger offers (journal) or the chosen archive range.
  void ShowTimeIntervalpanel(const TTime_Interval& range);
  // The link has reported the database file (path + ".tdb"): store or convert it.
  void SendCmdToConvert();
  // The link has given up (refused step, broken stream, lost connection, stall): the user
  // reads why and chooses again (also when the range request itself failed).
  void ShowDownloadError(const QString& reason);

  void RunCmd() override;
  void CloseCmd() override;

  const Tparams_for_arch_data_export& ExpParams() const { return Fexp_params; }
  // The temporary file of the current download (after SendCmdToConvert: the ".tdb" file).
  const std::string& TempPath() const { return FTmpPath; }
  bool Downloading() const { return FDownloading; }

 protected:
  // The shared construction: caption, button strip, controls, time panel hidden, run disabled
  // until the logger's ranges are shown.
  void BuildRemote(int height, const QString& caption);
  bool OpenDBAndGetInfo() override { return false; }
  // Channels and kind into the parameter record; false (with the status set) to refuse.
  virtual bool FillParams() = 0;
  // Stores the database for the user (archive) — false when this kind converts instead.
  virtual bool StoreInsteadOfConvert() const { return false; }
  void StoreArchDBFile();
  // Before the conversion: a journal's CSV file is named after its database, so the database
  // takes a name no earlier CSV file has (here: nothing to do).
  virtual void NameDatabaseForConversion() {}
  void OpenDBAndConvert();
  virtual std::unique_ptr<TDB_export> MakeEngine(const std::string& path) const = 0;
  virtual void ConfigureEngine(TDB_export& engine) = 0;
  virtual const char* EngineName() const = 0;
  virtual const char* Unit() const = 0;
  void ExportFinished(bool ok) override;
  void CloseStep() override { Delete_temp_files(); }
  // Ends the download or conversion state with a status line (error or not).
  void EndWithStatus(const QString& text, bool error);
  // Deletes the temporary file and its ".tdb" (unless the user was told to keep it).
  void Delete_temp_files();

  std::string FSerialNumber;
  Tparams_for_arch_data_export Fexp_params{};
  std::string FTmpPath;
  bool FDownloading = false;
  bool FKeepTmp = false;  // a database that could not be stored stays where it is
};
