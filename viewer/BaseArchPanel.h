#pragma once
// TBaseArchPanel: the archive viewer's frame. It owns the archive's data access object, the side
// panel (file, channel choice, view and print commands), the chart, the navigation bar, the
// table and the print panel, and routes every command between them.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "archive_db/db_view_data.h"
#include "viewer/ArchNavBar.h"
#include "viewer/ArchSidePanel.h"
#include "viewer/BuildGroupDialog.h"
#include "viewer/ChartPanel.h"
#include "viewer/GridPanel.h"
#include "viewer/OverviewPanel.h"
#include "viewer/PrintDlgPanel.h"
#include "viewer/SelectTimeDlg.h"
#include "widgets/GroupButton.h"


// What the viewer shows, for an export of exactly that: the file, a range of logger seconds
// and the channel numbers.
struct TShownPart {
  QString path;
  TTime_Interval range{};
  std::vector<int> channels;
};

// The user's message for an archive file that could not be opened.
QString ArchiveOpenError(const TDB_View& db, const QString& path);

class TBaseArchPanel : public TWidget_panel {
 public:
  explicit TBaseArchPanel(QWidget* owner);
  ~TBaseArchPanel() override;

  void set_gViewEnabled(bool on);
  bool gShowSidePanel() const { return FShowSidePanel; }
  void set_gShowSidePanel(bool on);
  void UpDateSize();
  void ShowCacheInViews();

  // Opens an archive file; a file that cannot be opened is reported (onMessage) and leaves
  // no archive open. True when the file is open and its channels are offered.
  bool OpenFile(const QString& path);
  // Shows the chosen channels (the side panel's "Просмотр архива").
  bool RunQuery();
  // Selects the first `count` channels of the open file (scripts, the command line).
  bool ChooseChannels(const std::vector<int>& channel_numbers);
  // Printing from the cursor to the file end (navigation bar) or over the whole file.
  bool PrintFromCursor();
  bool PrintWholeFile();
  void ClosePrint();
  // Moves in time: start, end, a given time.
  void ToStart();
  void ToFinish();
  void RebuildAt(const Tarch_time& t);
  // The navigation bar's "Время": the time dialog over the bar while everything else waits.
  void AskNewTime();
  TSelectTimeDlg* TimeDlg() const { return FTimeSelector.data(); }

  TDB_View* DB() { return FDB.get(); }
  bool DBConnectionOn() const { return FDBConnectionOn; }
  TChartPanel& Chart() { return *ChartP; }
  TmyGridPanel& Grid() { return *GridP; }
  TMidPanel& Mid() { return *MidP; }
  TSidePanel& Side() { return *SideP; }
  TPrintDlgPanel& Print() { return *PrintDlgP; }
  TOverviewPanel& Overview() { return *OverviewP; }
  viewer::TFrameLayout& Layout() { return FLayout; }
  TLineMap& LineColors() { return FLineColors; }
  const Tarch_union_cash& Cash() const;

  // The file, the time span of the rows drawn on the chart and the shown channels; false while
  // nothing is shown.
  bool ShownPart(TShownPart& out);
  // The side panel's "Экспорт в CSV" (what is shown) and the print panel's (its range).
  bool ExportShown();
  bool ExportPrintRange();
  std::function<void(const TShownPart&)> onExportCsv;

  // What the user is told (a message box by default).
  std::function<void(const QString&)> onMessage;
  // Replaces the frame's own time dialog (scripts): given the cursor time and the file range,
  // it calls `apply` with the chosen time.
  std::function<void(const Tarch_time& cur, const TTime_Interval& range,
                     std::function<void(const Tarch_time&)> apply)>
      onChooseTime;

 protected:
  void ResizeHandler() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BindViews();
  // No file shown: the views hold no cache and say so.
  void BindNothing();
  void SetCursorRow(int row);
  void ReleaseDB();
  bool StartPrint(const TTime_Interval& range);
  void CloseTimeDlg();
  void SetPartsEnabled(bool on);
  void StartOverview();

  TSidePanel* SideP = nullptr;
  bool FShowSidePanel = true;
  TmyGridPanel* GridP = nullptr;
  TChartPanel* ChartP = nullptr;
  TMidPanel* MidP = nullptr;
  TPrintDlgPanel* PrintDlgP = nullptr;
  TOverviewPanel* OverviewP = nullptr;
  QPointer<TSelectTimeDlg> FTimeSelector;
  TArchViewRegim FRegim = F_FILE;
  TLineMap FLineColors;
  QString FDBName;
  bool FDBConnectionOn = false;
  bool FShown = false;  // the views show the open file's cache
  std::unique_ptr<TDB_View> FDB;
  viewer::TFrameLayout FLayout;
};
