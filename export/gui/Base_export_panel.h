#pragma once
// The shared export dialog: range, export kind, date/time layout, progress and the run and
// close commands around one export engine, whose notifications it takes over to the
// user-interface thread. The file conversion and remote download dialogs derive from it.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "export/db_export_base.h"
#include "export/gui/Control_panel.h"
#include "export/gui/Multi_select_panel.h"
#include "widgets/CalendarPanel.h"
#include "widgets/GroupButton.h"
#include "widgets/ProgressPanel.h"
#include "widgets/SelectTextPanel.h"
#include "widgets/TimeIntervalPanel.h"
#include "widgets/Widget_panel.h"

enum TExportDlgType { DLG_ARCHIVE, DLG_JOURNAL, DLG_ARCH_OFFLINE };
enum Tdate_btn { btn_from, btn_to };

// The name of an export kind as the log writes it ("ET_CSV_CHANNEL").
const char* ExportTypeName(TExpType type);
// An open-file filter that takes the extension in either case: "caption (*.rad *.RAD)".
QString ExportFileFilter(const QString& caption, const QString& extension);
// Whether a path ends with the extension (".rad"), in any case.
bool HasExtension(const QString& path, const QString& extension);

class TBase_export_panel : public TWidget_panel {
 public:
  // Asks the user for a file: (owner, title, filter, start folder) → path, empty when cancelled.
  using TFileChooser =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
  // The system open-file dialog by default; tests put their own.
  static TFileChooser& FileChooser();
  // How long closing waits for a stopped export's worker before handing the engine over to be
  // freed when the worker ends.
  static int& CloseWaitMs();
  // Engines handed over to be freed by their own worker's end and not freed yet.
  static int EnginesInHandOver();

  explicit TBase_export_panel(QWidget* owner);
  ~TBase_export_panel() override;

  bool onError_flag() const { return FError_Flag; }
  std::function<void(TBase_export_panel*)> onCloseExp;
  TCsvDateFormat gTimeFormatCsv() const { return FTimeFormatCsv; }
  TCsvStyle gCsvStyle() const { return FCsvStyle; }
  TExpType gExportType() const { return FExportType; }
  bool ExportRunning() const { return FExport_state; }
  const std::string& PathToData() const { return FPathToData; }

  void set_gProgressVal(int value);
  void set_gProgressCap(const QString& caption);
  void set_gTimePanelTop(int top);
  void set_gTimeInterval(const TTime_Interval& range);

  // The commands of the button strip.
  virtual void CloseCmd();
  virtual void RunCmd();
  void SetExportType(TExpType type);
  void SetVisibleForTimePanel(bool visible);

  // The status line under the controls: the end of an export, a refusal, a failure.
  QString StatusText() const;
  bool StatusIsError() const { return FStatusError; }

  // Parts, for the owner and the tests (null while absent).
  TTime_interval_panel* TimePanel() const { return FTime_panel.get(); }
  TProgressPanel* ProgressPanel() const { return FProgressP.get(); }
  TMultiButtonPanel* TypePanel() const { return FTypeEx_panel.get(); }
  TMultiButtonPanel* SubTypePanel() const { return FsubEx_panel.get(); }
  TSelectTextPanel* TimeFormatPanel() const { return FSelTimeFormat.get(); }
  TSelectTextPanel* CsvStylePanel() const { return FSelCsvStyle.get(); }
  TCalendar_panel* CalendarPanel() const { return FCalendarP.data(); }
  TControl_panel* ControlPanel() const { return FControl_panel.get(); }
  TDB_export* Engine() const { return FEngine.get(); }

 protected:
  // Steps 4 to 6 of the construction: ask for the file (unless it is known), open it, build
  // the controls.
  void BuildForFile(const QString& title, const QString& filter);
  // The controls below the caption (time panel, progress, selectors).
  void BuildControls(const TTime_Interval& range);
  virtual void CreateTimePanel(const TTime_Interval& range);
  // The date/time layout and the CSV style choices, one under the other from `top`.
  void PlaceFormatSelectors(int top);
  // The journal dialogs' layout under the file or range choice, CSV chosen first.
  void LayOutJournalExport();
  // The journal dialogs' type choice: CSV (0) or the database file.
  void ChooseJournalType(int index);
  // The archive dialogs' channel list under the time panel.
  std::unique_ptr<TSelectChannelsPanel> MakeChannelSelector();
  // After an end the command button closes the dialog.
  void OfferExit();
  void OpenCalendar(int which);
  bool OpenFileOfData(const QString& title, const QString& filter);
  virtual bool OpenDBAndGetInfo() = 0;
  // Binds and opens an engine made for FPathToData and keeps it; on failure logs under
  // `unit` ("Failed to create <name>: " + code, or "Failed to open db: ") and sets the error.
  bool OpenEngine(std::unique_ptr<TDB_export> engine, const char* unit, const char* name);
  TUser_Time_Interval UserTimeInterval();
  virtual void CreateControlPanel(int top) = 0;
  // Places a button strip at `top` and binds its run and close commands.
  void InstallControlPanel(std::unique_ptr<TControl_panel> strip, int top);
  void ProgressMode(bool on);
  virtual void StopExport();
  // The time panel and the run button; the dialogs add their own selectors.
  virtual void EnableControls(bool enabled);
  virtual void TypeChanged(int index) = 0;
  void SubTypeChanged(int index);
  // After an export ended (here: nothing; the remote dialogs clean up their download).
  virtual void ExportFinished(bool ok) {}
  // The last step of closing before the owner hears of it (and may free the panel).
  virtual void CloseStep() {}

  // Progress and end notifications of the engine reach OnEngineProgress and OnEngineDone on
  // the user-interface thread, and only while this panel lives.
  void BindEngine(TDB_export& engine);
  virtual void OnEngineProgress(int value);
  virtual void OnEngineDone();
  // Stops a running export, waits (bounded) for its worker and frees the engine; a worker
  // that outlives the wait gets the engine to free when it ends.
  void ReleaseEngine();
  void SetStatus(const QString& text, bool error);
  void ShowSelectors(bool on);
  // The status line, in the free left part of the button strip (after CreateControlPanel).
  void CreateStatusLine();

  void PaintContent() override;

  bool FExport_state = false;
  QString FCaption;
  std::string FPathToData;
  // A file chosen before the dialog (the command line): no file dialog is asked.
  QString FPresetPath;
  bool FError_Flag = false;
  TTime_Interval FTimeInfo{};
  Tdate_btn cur_date_btn = btn_from;
  TExpType FExportType = ET_OFF;
  TCsvDateFormat FTimeFormatCsv = DATE_TIME;
  TCsvStyle FCsvStyle = TCsvStyle::kPlain;
  TExportDlgType FDlgType = DLG_ARCHIVE;
  QString FTypeSource = QStringLiteral("*.CSV;");
  bool FStatusError = false;

  std::unique_ptr<TDB_export> FEngine;
  std::unique_ptr<TTime_interval_panel> FTime_panel;
  std::unique_ptr<TProgressPanel> FProgressP;
  std::unique_ptr<TMultiButtonPanel> FTypeEx_panel;
  std::unique_ptr<TMultiButtonPanel> FsubEx_panel;
  std::unique_ptr<TSelectTextPanel> FSelTimeFormat;
  std::unique_ptr<TSelectTextPanel> FSelCsvStyle;
  std::unique_ptr<TControl_panel> FControl_panel;
  std::unique_ptr<QLabel> FStatus;
  QPointer<TCalendar_panel> FCalendarP;

 private:
  // Dies with the panel: tasks queued for it check it before they touch the panel.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
