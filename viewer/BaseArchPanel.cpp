/*
 * Creates the archive viewer's child panels, wires each one's callbacks to its own methods and
 * holds the archive's TDB_View in FDB. A file goes through OpenFile, which releases the old one,
 * opens the new one and offers its channels. RunQuery then reads the view cache, binds the chart
 * and table to it, lays out and starts the overview. Navigation calls RebuildAt, which moves the
 * start time, rereads and refreshes. Printing sets the user interval and binds the print panel to
 * the print cache. FShown records whether the views hold pointers into FDB, so BindNothing must
 * run before FDB is released.
 */
#include "viewer/BaseArchPanel.h"

#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

#include "platform/gui/Fonts.h"
#include "logging/logger_unit.h"

using platform::gui::HexColor;
using platform::gui::kBlack;
using platform::gui::kWhite;
using namespace viewer;

namespace {
constexpr std::string_view kBaseArchPanelUnit = "BaseArchPanel";
constexpr int kOverviewHeight = 48;  // the whole-file overview strip above the chart
}  // namespace

// --- TBaseArchPanel ---------------------------------------------------------------------------

QString ArchiveOpenError(const TDB_View& db, const QString& path) {
  // The error code picks the reason. Any other code is split by whether the file could be read at
  // all.
  QString why;
  switch (db.errCode()) {
    case DB_ERR_CODE::kOtherKind: why = QStringLiteral("файл не является архивом (это журнал?)"); break;
    case DB_ERR_CODE::kTimeRange: why = QStringLiteral("в файле нет записей или он повреждён"); break;
    default:
      why = db.FileReadable() ? QStringLiteral("файл повреждён или имеет неизвестный формат")
                              : QStringLiteral("файл не читается (нет доступа или он повреждён)");
  }
  return QStringLiteral("Не удалось открыть файл архива ") + QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
}

TBaseArchPanel::TBaseArchPanel(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[0];
  setFocusPolicy(Qt::StrongFocus);
  SideP = new TSidePanel(this);
  MidP = new TMidPanel(this);
  GridP = new TmyGridPanel(this);
  ChartP = new TChartPanel(this);
  PrintDlgP = new TPrintDlgPanel(this);
  PrintDlgP->hide();
  OverviewP = new TOverviewPanel(this);
  OverviewP->SetColors(&FLineColors);
  OverviewP->hide();
  OverviewP->onPick = [this](int64_t t_ms) {
    // Splits milliseconds into seconds and remainder. For example, 12345678 becomes {12345, 678}.
    RebuildAt({static_cast<int32_t>(t_ms / 1000), static_cast<int32_t>(t_ms % 1000)});
  };
  const TColorMap colors;
  // Fills the first nine line entries from TColorMap's palette by index.
  for (int i = 0; i < 9; ++i) FLineColors.map[i] = {colors.GetColorByIndex(i), 2, true};
  onMessage = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Архив"), text); };

  SideP->onSendPathToDB = [this](const QString& p) { OpenFile(p); };
  SideP->onRunQuery = [this] { RunQuery(); };
  SideP->onRunPrintDlg = [this] { PrintWholeFile(); };
  SideP->onExportCsv = [this] { ExportShown(); };
  PrintDlgP->onExportCsv = [this] { ExportPrintRange(); };
  ChartP->onSetCursor = [this](int row) { SetCursorRow(row); };
  ChartP->onNewPos = [this] { GridP->UpdateGridDataFromCash(); };
  // Moves the start time and refreshes only the table. It skips the overview cursor update that
  // RebuildAt does.
  ChartP->onAskNewTime = [this](const Tarch_time& t) {
    if (!FShown || !FDB) return;
    FDB->SetgStart_time(t);
    FDB->UpdateViewCash();
    GridP->UpdateGridDataFromCash();
  };
  GridP->onSetCursor = [this](int row) { SetCursorRow(row); };
  GridP->onNewPos = [this] { ChartP->CursorMoved(); };
  GridP->onCaptionClick = [this](int column, CanvasPoint at) {
    // Each caption click opens a new dialog, which deletes itself once the mouse leaves it.
    auto* dlg = new TTrendSettDlg(GridP, FLineColors.map[column], at);
    dlg->onNeedRepaint = [this](TTrendSettDlg*) {
      GridP->update();
      ChartP->update();
    };
    dlg->OnMouseLeave = [dlg](TFocus_panel*) {
      dlg->hide();
      dlg->deleteLater();
    };
    dlg->show();
    dlg->raise();
  };
  MidP->onSendNewTop = [this](int new_top) {
    // Relays out only when MoveBar reports that the bar moved.
    if (FLayout.MoveBar(new_top, height())) UpDateSize();
  };
  MidP->onSendStepSize = [this](int step) {
    if (step != ChartP->gStep_x()) ChartP->set_gStep_x(step);
  };
  MidP->onSendShift = [this](TDataDirection d, TShiftType s) {
    ChartP->RunShiftData(d, s == SHIFT_MAIN);
    GridP->UpdateGridDataFromCash();
  };
  MidP->onCenterPos = [this] { ChartP->set_gCursorPos(50); };
  MidP->onAskForStart = [this] { ToStart(); };
  MidP->onAskForFinish = [this] { ToFinish(); };
  MidP->onSendToPrint = [this] { PrintFromCursor(); };
  MidP->onAskNewTime = [this] { AskNewTime(); };
  PrintDlgP->onQueryNew = [this] { return FDB && FDB->RequestNewCash(); };
  PrintDlgP->onQueryNext = [this] {
    if (!FDB || FDB->PrintFinished()) return false;
    return FDB->UpdatePrintCash() && FDB->PrintCash().rec_count > 0;
  };
  PrintDlgP->onCloseDlg = [this] { ClosePrint(); };
  // On failure, restores the old interval and requests again so the print cache matches that
  // interval, then reports false.
  PrintDlgP->onChangeRange = [this](const TTime_Interval& range) {
    if (!FDB) return false;
    const TTime_Interval old = FDB->UserInterval();
    FDB->SetUserInterval(range);
    if (FDB->RequestNewCash()) return true;
    FDB->SetUserInterval(old);
    FDB->RequestNewCash();
    return false;
  };
  // Starts with no file: the views are unbound and disabled.
  BindNothing();
  set_gViewEnabled(false);
}

TBaseArchPanel::~TBaseArchPanel() {
  // The views point into the data access object: release them first.
  BindNothing();
  FDB.reset();
}

const Tarch_union_cash& TBaseArchPanel::Cash() const {
  // A static empty cache lets callers always receive a reference, even with no file.
  static const Tarch_union_cash kEmpty;
  return FShown && FDB ? FDB->ViewCash() : kEmpty;
}

void TBaseArchPanel::BindNothing() {
  FShown = false;
  // Its worker reads the file: it ends before the file is released.
  OverviewP->Clear();
  ChartP->SetCashPtr(nullptr, nullptr, &FLineColors, nullptr);
  GridP->SetCashPtr(nullptr, nullptr, &FLineColors, nullptr);
  // Refreshes the table so it shows the empty cache.
  GridP->UpdateGridDataFromCash();
  PrintDlgP->SetCashPtr(nullptr, nullptr, nullptr, &FLineColors, nullptr);
  PrintDlgP->hide();
}

void TBaseArchPanel::BindViews() {
  FShown = true;
  // Requires FDB to be set; only RunQuery calls this, after checking it.
  ChartP->SetCashPtr(&FDB->ViewCash(), &FDB->RevisionArr(), &FLineColors, &FDB->ExecuteTask());
  GridP->SetCashPtr(&FDB->ViewCash(), &FDB->RevisionArr(), &FLineColors, &FDB->ExecuteTask());
}

void TBaseArchPanel::SetCursorRow(int row) {
  if (FShown && FDB) FDB->SetCursorId(row);
}

void TBaseArchPanel::set_gViewEnabled(bool on) {
  ChartP->setEnabled(on);
  GridP->setEnabled(on);
  MidP->setEnabled(on);
}

void TBaseArchPanel::set_gShowSidePanel(bool on) {
  FShowSidePanel = on;
  UpDateSize();
}

void TBaseArchPanel::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  UpDateSize();
}

void TBaseArchPanel::UpDateSize() {
  const TFrameRects r = FLayout.Apply(width(), height(), FShowSidePanel);
  // Negative sizes, which occur when the window is too small, are clamped to 0.
  auto place = [](QWidget* w, const CanvasRect& rc) { w->setGeometry(rc.Left, rc.Top, std::max(rc.Width(), 0), std::max(rc.Height(), 0)); };
  SideP->setVisible(FShowSidePanel);
  place(SideP, r.side);
  place(MidP, r.mid);
  place(GridP, r.grid);
  GridP->SetGridSize();
  // The overview takes the top of the chart's place while a file is shown.
  CanvasRect chart = r.chart;
  OverviewP->setVisible(FShown);
  if (FShown) {
    // For example, a chart area 120 tall gets a 40 px overview, and the chart starts 40 px lower.
    const int h = std::min(kOverviewHeight, chart.Height() / 3);
    place(OverviewP, CanvasRect::FromSize(chart.Left, chart.Top, chart.Width(), h));
    chart.Top += h;
    // One column per pixel: a new width is a new pass (a running one stops at its next chunk).
    const int columns = OverviewP->Model().columns();
    // Zero columns means no pass has run, so only a pass built for another width is restarted.
    if (FDB && columns > 0 && columns != OverviewP->width()) StartOverview();
  }
  place(ChartP, chart);
  place(PrintDlgP, r.print);
  if (GridP->gShowDataOn()) GridP->UpdateGridDataFromCash();
}

void TBaseArchPanel::ShowCacheInViews() {
  const Tarch_union_cash& c = Cash();
  // Re-applies the chart's current cursor position against the refreshed cache.
  ChartP->set_gCursorPos(ChartP->gCursorPos());
  const TStrTimeFormat tf = FShown && FDB ? FDB->TimeFormat() : tf_SHORT;
  if (FShown && FDB) {
    const Tarch_time cur = FDB->GetgCurTime();
    // Converts the cursor time to milliseconds, the overview's unit.
    OverviewP->SetCursorTime(int64_t{cur.sec_t} * 1000 + cur.msec_t);
  }
  GridP->SetPanelSettings(tf, QStringLiteral("НАЗВАНИЕ КАН"), c.data.channels_count);
  GridP->set_gShowDataOn(true);
  GridP->UpdateGridDataFromCash();
  ChartP->update();
}

void TBaseArchPanel::ReleaseDB() {
  BindNothing();
  // The chooser points into FDB's task and channels, so it goes before FDB.
  SideP->HideChannels();
  FDB.reset();
  FDBConnectionOn = false;
  GridP->set_gShowDataOn(false);
  set_gViewEnabled(false);
}

bool TBaseArchPanel::OpenFile(const QString& path) {
  // The previous archive is released even if the new file then fails to open.
  ReleaseDB();
  FDBName = path;
  auto db = std::make_unique<TDB_View>(path.toStdString());
  if (!db->Open_db()) {
    LogError(kBaseArchPanelUnit, "OpenFile", "archive cannot be opened: " + path.toStdString());
    const QString text = ArchiveOpenError(*db, path);
    db.reset();  // closes the file; it was only read
    if (onMessage) onMessage(text);
    return false;
  }
  FDB = std::move(db);
  FDBConnectionOn = true;
  // A new file starts with no channels chosen until the user selects them.
  FDB->ExecuteTask().rec_limit = kCacheLines;
  FDB->ExecuteTask().channels_count = 0;
  SideP->ShowChannels(QString::fromStdString(FDB->ChannelsStr()), &FDB->ExecuteTask(), &FDB->Channels());
  return true;
}

// Keeps, in the given order, only numbers found among the file's channel ids, up to
// kMaxViewChannels. For example, file channels {1,2,5} and numbers {5,7,1} give {5,1}.
bool TBaseArchPanel::ChooseChannels(const std::vector<int>& numbers) {
  if (!FDB) return false;
  Texec_task& t = FDB->ExecuteTask();
  t.channels_count = 0;
  for (int n : numbers) {
    bool present = false;
    for (int k = 0; k < FDB->Channels().channels_count; ++k) present = present || FDB->Channels().ch_id[k] == n;
    if (present && t.channels_count < kMaxViewChannels) t.ch_index[t.channels_count++] = n;
  }
  // Rebuilds the chooser so it shows the new selection.
  SideP->ShowChannels(QString::fromStdString(FDB->ChannelsStr()), &t, &FDB->Channels());
  return t.channels_count > 0;
}

bool TBaseArchPanel::RunQuery() {
  if (!FDB || FDB->ExecuteTask().channels_count <= 0) return false;
  set_gViewEnabled(true);
  // Re-applies the data object's own start time before reading the view cache.
  FDB->SetgStart_time(FDB->gStart_time());
  const bool ok = FDB->UpdateViewCash();
  // A failed read is reported only when the reader gives a text. The views are bound either way.
  if (!ok && !FDB->ReadError().empty() && onMessage)
    onMessage(QStringLiteral("Ошибка чтения архива: ") + QString::fromStdString(FDB->ReadError()));
  // BindViews sets FShown before UpDateSize so the overview gets its place. StartOverview comes
  // after so the overview's width is already set.
  BindViews();
  UpDateSize();
  StartOverview();
  ShowCacheInViews();
  return ok;
}

void TBaseArchPanel::StartOverview() {
  const Texec_task& t = FDB->ExecuteTask();
  // A negative count gives an empty channel list.
  std::vector<int32_t> channels(t.ch_index, t.ch_index + std::max(t.channels_count, 0));
  const TTime_Interval r = FDB->Time_Interval();
  // Covers the last second whole: time_to 100 ends at 100999 ms.
  OverviewP->Start(FDB->FileName(), int64_t{r.time_from} * 1000, int64_t{r.time_to} * 1000 + 999,
                   std::move(channels));
}

void TBaseArchPanel::RebuildAt(const Tarch_time& t) {
  if (!FShown || !FDB) return;
  FDB->SetgStart_time(t);
  FDB->UpdateViewCash();
  ShowCacheInViews();
}

void TBaseArchPanel::ToStart() { if (FDB) RebuildAt({FDB->Time_Interval().time_from, 0}); }
void TBaseArchPanel::ToFinish() { if (FDB) RebuildAt({FDB->Time_Interval().time_to, 0}); }

void TBaseArchPanel::SetPartsEnabled(bool on) {
  SideP->setEnabled(on);
  set_gViewEnabled(on);
}

void TBaseArchPanel::AskNewTime() {
  // Only one dialog at a time. Nothing happens while no file is shown.
  if (!FShown || !FDB || FTimeSelector) return;
  const Tarch_time cur = FDB->GetgCurTime();
  // Compared with the cursor's time at apply, not at opening.
  auto apply = [this](const Tarch_time& t) {
    if (FDB && t.sec_t != FDB->GetgCurTime().sec_t) RebuildAt(t);
  };
  // A replacement chooser gets the same apply, and the panels stay enabled.
  if (onChooseTime) {
    onChooseTime(cur, FDB->Time_Interval(), apply);
    return;
  }
  SetPartsEnabled(false);
  FTimeSelector = new TSelectTimeDlg(this, cur, FDB->Time_Interval());
  const int side = FShowSidePanel ? kSideWidth : 0;
  // MidP's coordinates start after the side panel, so its width is added. The dialog is centred
  // vertically on the bar.
  FTimeSelector->move(MidP->gTimeLeft() + side, MidP->y() + MidP->height() / 2 - TSelectTimeDlg::kHeight / 2);
  FTimeSelector->onCloseDlg = [this](TSelectTimeDlg*) { CloseTimeDlg(); };
  // The dialog is closed before the rebuild.
  FTimeSelector->onApplyTime = [this, apply](TSelectTimeDlg*, const Tarch_time& t) {
    CloseTimeDlg();
    apply(t);
  };
  FTimeSelector->show();
  FTimeSelector->raise();
  FTimeSelector->setFocus();
}

void TBaseArchPanel::CloseTimeDlg() {
  if (!FTimeSelector) return;
  // The dialog reports from its own click handler: it goes once that handler has returned.
  FTimeSelector->hide();
  FTimeSelector->deleteLater();
  // Cleared at once so AskNewTime can open a new dialog before the old one is deleted.
  FTimeSelector = nullptr;
  SetPartsEnabled(true);
  setFocus();
}

namespace {

std::vector<int> ShownChannels(const Texec_task& t) {
  // The count is clamped to 0..kMaxArchChannels before it is used as a length.
  return std::vector<int>(t.ch_index, t.ch_index + std::clamp(t.channels_count, 0, kMaxArchChannels));
}

}  // namespace

bool TBaseArchPanel::ShownPart(TShownPart& out) {
  if (!FDB || !FShown) return false;
  const Tarch_union_cash& c = Cash();
  if (c.rec_count <= 0) return false;
  // The rows the chart draws at its present size, step and cursor.
  const viewer::TChartWalk w = viewer::WalkChart(c, ChartP->CursorX(), ChartP->gStep_x(),
                                                 ChartP->ChartRect().Left, ChartP->TrendRight());
  int first = 0, last = c.rec_count - 1;
  // With no cursor row, the whole cache is taken. Otherwise the span runs from the cursor over
  // every walk point on both sides.
  if (w.cursor_row >= 0) {
    first = last = w.cursor_row;
    for (const auto* side : {&w.left, &w.right})
      for (const viewer::TWalkPoint& p : *side) {
        first = std::min(first, p.row);
        last = std::max(last, p.row);
      }
  }
  // Keeps first and last inside the cache, with last never before first.
  first = std::clamp(first, 0, c.rec_count - 1);
  last = std::clamp(last, first, c.rec_count - 1);
  const Tarch_time& a = c.ch_time[static_cast<std::size_t>(first)];
  const Tarch_time& b = c.ch_time[static_cast<std::size_t>(last)];
  out.path = FDBName;
  // Whole seconds that hold every drawn sample.
  out.range = TTime_Interval{a.sec_t, b.sec_t};
  out.channels = ShownChannels(FDB->ExecuteTask());
  return !out.channels.empty();
}

bool TBaseArchPanel::ExportShown() {
  TShownPart part;
  if (!ShownPart(part)) {
    // Asks the user to show the archive first.
    if (onMessage) onMessage(QStringLiteral("Сначала покажите архив: кнопка \"Просмотр архива\""));
    return false;
  }
  LogInfo(
      kBaseArchPanelUnit, "ExportShown",
      "range " + std::to_string(part.range.time_from) + ".." + std::to_string(part.range.time_to));
  if (onExportCsv) onExportCsv(part);
  return true;
}

bool TBaseArchPanel::ExportPrintRange() {
  // Exports the print panel's range, which is the user interval last set by StartPrint or
  // onChangeRange.
  if (!FDB || FDB->ExecuteTask().channels_count <= 0) return false;
  TShownPart part;
  part.path = FDBName;
  part.range = FDB->UserInterval();
  part.channels = ShownChannels(FDB->ExecuteTask());
  LogInfo(
      kBaseArchPanelUnit, "ExportPrintRange",
      "range " + std::to_string(part.range.time_from) + ".." + std::to_string(part.range.time_to));
  if (onExportCsv) onExportCsv(part);
  return true;
}

bool TBaseArchPanel::StartPrint(const TTime_Interval& range) {
  if (!FDB || FDB->ExecuteTask().channels_count <= 0) return false;
  // The interval is set before the request because RequestNewCash reads over it.
  FDB->SetUserInterval(range);
  PrintDlgP->set_gArch_Interval(FDB->Time_Interval());
  PrintDlgP->set_gSerialNum(QString::fromStdString(FDB->SerialNum()));
  if (!FDB->RequestNewCash()) {
    LogError(kBaseArchPanelUnit, "PrintFromCursor", "Failed to show data for this params");
    if (onMessage) onMessage(QStringLiteral("Нет данных для печати в выбранном интервале"));
    return false;
  }
  // The print panel is bound only after a successful request.
  PrintDlgP->SetCashPtr(&FDB->PrintCash(), &FDB->RevisionPrintArr(), &FDB->UserInterval(), &FLineColors,
                        &FDB->ExecuteTask());
  PrintDlgP->DropActiveBtn();
  PrintDlgP->show();
  PrintDlgP->raise();
  PrintDlgP->set_gPreviewShow(true);
  PrintDlgP->ShowDataFromCash();
  PrintDlgP->setFocus();
  return true;
}

bool TBaseArchPanel::PrintFromCursor() {
  if (!FShown || !FDB) return false;
  const Tarch_time cur = FDB->GetgCurTime();
  // From the cursor's second to the file's end.
  return StartPrint({cur.sec_t, FDB->Time_Interval().time_to});
}

bool TBaseArchPanel::PrintWholeFile() {
  if (!FDB) return false;
  return StartPrint(FDB->Time_Interval());
}

void TBaseArchPanel::ClosePrint() {
  // Lets the data object end its print work before the panel hides.
  if (FDB) FDB->FinalizeWorkData();
  PrintDlgP->hide();
  setFocus();
}

void TBaseArchPanel::keyPressEvent(QKeyEvent* event) {
  // Nothing moves behind an open time dialog or print panel.
  if (PrintDlgP->isVisible() || FTimeSelector) {
    TWidget_panel::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Left: ChartP->StepCursor(-1); break;
    case Qt::Key_Right: ChartP->StepCursor(1); break;
    // Calls the bar's callbacks directly, which the constructor always sets, so keys and buttons
    // shift alike.
    case Qt::Key_PageUp: MidP->onSendShift(BACKWARD, SHIFT_MAIN); break;
    case Qt::Key_PageDown: MidP->onSendShift(DFORWARD, SHIFT_MAIN); break;
    case Qt::Key_Up: MidP->onSendShift(BACKWARD, SHIFT_SUB); break;
    case Qt::Key_Down: MidP->onSendShift(DFORWARD, SHIFT_SUB); break;
    case Qt::Key_Home: ToStart(); break;
    case Qt::Key_End: ToFinish(); break;
    // Other keys go to the base class and skip the chart repaint.
    default: TWidget_panel::keyPressEvent(event); return;
  }
  ChartP->update();
}
