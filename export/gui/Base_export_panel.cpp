/*
 * Carries the shared export dialog: it asks for or takes the data file, opens an engine for it,
 * builds the range, type, format and progress controls, and turns a run into settings passed to
 * that engine. The engine's progress and end callbacks come from its worker thread; they are
 * posted to the user-interface queue, and each posted task runs only if the FAlive token still
 * exists. Closing or destroying the panel stops the engine and waits a bounded time for the
 * worker. An engine whose worker outlives the wait is moved to a detached thread, which frees it,
 * and gHandedOver counts such threads until they finish.
 */
#include "export/gui/Base_export_panel.h"

#include <QFileDialog>
#include <atomic>
#include <chrono>
#include <thread>

#include "export/csv_style_choice.h"
#include "platform/BaseDir.h"
#include "platform/DateTime.h"
#include "platform/UiQueue.h"
#include "logging/logger_unit.h"

namespace {

constexpr const char* kBaseExportPanelUnit = "Base_export_panel";
// Raised before a detached thread is started and lowered after it has freed its engine, so
// EnginesInHandOver does not report a thread that is still running as finished.
std::atomic<int> gHandedOver{0};
// The items follow the order of TCsvDateFormat: the selector's index is cast straight to that
// enum.
const QString kTimeFormats = QStringLiteral(
    "(ДД.ММ.ГГ) (чч:мм:сс) (мсек);(ДД.ММ.ГГ) (чч:мм:сс)       ;(ДД.ММ.ГГ   чч:мм:сс)       ;"
    "(ДД.ММ.ГГ   чч:мм:сс) (мсек);(ДД.ММ.ГГ   чч:мм:сс.мсек)  ;");
// In the order of TCsvStyle.
const QString kCsvStyles = QStringLiteral("обычный (точка);для таблиц (запятая, UTF-8);");

// Used only for the log line of set_gTimeInterval.
std::string TimeText(int32_t seconds) {
  return platform::FormatCivil("dd.mm.yy hh:nn:ss", platform::CivilFromUnix(seconds));
}

}  // namespace

const char* ExportTypeName(TExpType type) {
  switch (type) {
    case ET_OFF:
      return "ET_OFF";
    case ET_CSV_JOURNAL:
      return "ET_CSV_JOURNAL";
    case ET_CSV_CHANNEL:
      return "ET_CSV_CHANNEL";
    case ET_CSV_GROUP:
      return "ET_CSV_GROUP";
    case ET_CSV_UNION:
      return "ET_CSV_UNION";
    case ET_DB_JOURNAL:
      return "ET_DB_JOURNAL";
    case ET_DB_ARCHIVE:
      return "ET_DB_ARCHIVE";
  }
  // Reached only by a value outside the enumeration.
  return "ET_OFF";
}

QString ExportFileFilter(const QString& caption, const QString& extension) {
  const QString lower = extension.toLower();
  // The extension is listed in lower and in upper case, so a mixed-case ".Rad" gives both "*.rad"
  // and "*.RAD".
  return QStringLiteral("%1 (*%2 *%3)").arg(caption, lower, extension.toUpper());
}

bool HasExtension(const QString& path, const QString& extension) {
  return path.endsWith(extension, Qt::CaseInsensitive);
}

TBase_export_panel::TFileChooser& TBase_export_panel::FileChooser() {
  // A function-local static returned by reference: a replacement assigned through it stays in
  // force for every later dialog.
  static TFileChooser chooser = [](QWidget* owner, const QString& title, const QString& filter,
                                   const QString& dir) {
    return QFileDialog::getOpenFileName(owner, title, dir, filter);
  };
  return chooser;
}

int TBase_export_panel::EnginesInHandOver() { return gHandedOver.load(); }

int& TBase_export_panel::CloseWaitMs() {
  // The default wait is 5000 ms, and assigning through the reference changes it for every panel.
  static int ms = 5000;
  return ms;
}

TBase_export_panel::TBase_export_panel(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[4];
  set_gPanelRect(CanvasRect::FromSize(200, 10, 500, 300));
}

TBase_export_panel::~TBase_export_panel() {
  // Cleared first so that tasks the worker posts during ReleaseEngine's wait find the panel gone
  // and do nothing.
  FAlive.reset();
  ReleaseEngine();
}

void TBase_export_panel::set_gProgressVal(int value) {
  if (FProgressP) FProgressP->set_gProgress(value);
}

void TBase_export_panel::set_gProgressCap(const QString& caption) {
  if (FProgressP) FProgressP->set_gCaption(caption);
}

void TBase_export_panel::set_gTimePanelTop(int top) {
  if (FTime_panel) FTime_panel->move(FTime_panel->x(), top);
}

void TBase_export_panel::set_gTimeInterval(const TTime_Interval& range) {
  FTimeInfo = range;
  LogInfo(
      kBaseExportPanelUnit, "SetTimeInterval",
      "Set time interval: from " + TimeText(range.time_from) + " to " + TimeText(range.time_to));
}

void TBase_export_panel::SetVisibleForTimePanel(bool visible) {
  if (FTime_panel) FTime_panel->setVisible(visible);
}

QString TBase_export_panel::StatusText() const { return FStatus ? FStatus->text() : QString(); }

void TBase_export_panel::CreateStatusLine() {
  if (!FControl_panel) return;
  FStatus = std::make_unique<QLabel>(FControl_panel.get());
  FStatus->setObjectName(QStringLiteral("Status"));
  FStatus->setWordWrap(true);
  FStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(9);
  FStatus->setFont(font);
  // The label takes the strip's width left of the run button minus 10 px, and never less than
  // zero.
  FStatus->setGeometry(5, 2, std::max(0, FControl_panel->btnRun().x() - 10),
                       FControl_panel->height() - 4);
  FStatus->hide();
}

void TBase_export_panel::SetStatus(const QString& text, bool error) {
  // Recorded even when the label is absent, so StatusIsError still answers; empty text hides the
  // line.
  FStatusError = error;
  if (!FStatus) return;
  FStatus->setText(text);
  FStatus->setStyleSheet(error ? QStringLiteral("color: #C0392B;")
                               : QStringLiteral("color: black;"));
  FStatus->setVisible(!text.isEmpty());
}

bool TBase_export_panel::OpenFileOfData(const QString& title, const QString& filter) {
  const QString dir = QString::fromStdString(platform::BaseDir());
  // A preset path skips the dialog; an empty result, such as a cancelled dialog, counts as a
  // failure and sets the error flag.
  const QString path =
      !FPresetPath.isEmpty() ? FPresetPath : FileChooser()(this, title, filter, dir);
  if (path.isEmpty()) {
    FError_Flag = true;
    LogInfo(kBaseExportPanelUnit, "OpenFileOfData", "Failed to open file");
    return false;
  }
  FPathToData = path.toStdString();
  LogInfo(kBaseExportPanelUnit, "OpenFileOfData", "FPathToData = " + FPathToData);
  return true;
}

bool TBase_export_panel::OpenEngine(std::unique_ptr<TDB_export> engine, const char* unit,
                                    const char* name) {
  // The callbacks are bound before any check, and the engine is kept only after it is created
  // without an error code and opens its file.
  BindEngine(*engine);
  if (engine->errCode() != 0) {
    LogError(unit, "OpenDBAndGetInfo",
             std::string("Failed to create ") + name + ": " + std::to_string(engine->errCode()));
    FError_Flag = true;
    return false;
  }
  if (!engine->Open_db()) {
    LogError(unit, "OpenDBAndGetInfo", "Failed to open db: " + engine->FileName());
    FError_Flag = true;
    return false;
  }
  LogInfo(unit, "OpenDBAndGetInfo", "Open db: " + engine->FileName());
  FEngine = std::move(engine);
  return true;
}

void TBase_export_panel::InstallControlPanel(std::unique_ptr<TControl_panel> strip, int top) {
  FControl_panel = std::move(strip);
  FControl_panel->setGeometry(0, top, width(), FControl_panel->height());
  FControl_panel->SetControlPosition();
  // The strip's buttons reach the virtual commands, so derived dialogs' RunCmd and CloseCmd handle
  // them.
  FControl_panel->onRun = [this](TControl_panel*) { RunCmd(); };
  FControl_panel->onClose = [this](TControl_panel*) { CloseCmd(); };
}

void TBase_export_panel::BuildForFile(const QString& title, const QString& filter) {
  if (!OpenFileOfData(title, filter)) {
    SetStatus(QStringLiteral("Файл не выбран"), true);
    return;
  }
  if (!OpenDBAndGetInfo()) {
    // Without this line the dialog would stand empty with no word of why.
    SetStatus(QStringLiteral("Не удалось открыть файл: ") + QString::fromStdString(FPathToData),
              true);
    return;
  }
  // Reached only after a successful open, so the time panel starts with the range the file
  // reports.
  BuildControls(FEngine->Time_Interval());
}

void TBase_export_panel::BuildControls(const TTime_Interval& range) {
  CreateTimePanel(range);
  FProgressP = std::make_unique<TProgressPanel>(this);
  FProgressP->setGeometry(0, 350, width(), 55);
  FProgressP->set_gProgressWidth(380);
  // Shares its place with the type buttons; ProgressMode shows one and hides the other.
  FProgressP->hide();
  FTypeEx_panel = std::make_unique<TMultiButtonPanel>(this, FTypeSource);
  FTypeEx_panel->move(5, 350);
  FTypeEx_panel->set_gButtonStyle(gr_btn_style2);
  FTypeEx_panel->onChangeIndex = [this](TMultiButtonPanel* p) { TypeChanged(p->gItemIndex()); };
  FsubEx_panel =
      std::make_unique<TMultiButtonPanel>(this, QStringLiteral("по каналам;по группам;"));
  FsubEx_panel->move(5, 395);
  // Underlined like the target type: the raised/sunken look alone hardly shows the choice.
  FsubEx_panel->set_gButtonStyle(gr_btn_style2);
  FsubEx_panel->hide();
  FsubEx_panel->onChangeIndex = [this](TMultiButtonPanel* p) { SubTypeChanged(p->gItemIndex()); };
  FSelTimeFormat = std::make_unique<TSelectTextPanel>(
      this, kTimeFormats, QStringLiteral("Выбор формата даты/времени"), 1);
  // Index 1 is DATE_TIME, matching the initial FTimeFormatCsv.
  FSelTimeFormat->set_gIndex(1);
  FTimeFormatCsv = DATE_TIME;
  FSelTimeFormat->onChangeIndex = [this](TSelectTextPanel*, int index) {
    // An index outside the enumeration leaves the layout unchanged.
    if (index >= DATE_TIME_MSEC && index <= DATETIMEMSEC)
      FTimeFormatCsv = static_cast<TCsvDateFormat>(index);
  };
  FSelCsvStyle =
      std::make_unique<TSelectTextPanel>(this, kCsvStyles, QStringLiteral("Вид файлов CSV"), 1);
  // Starts from the stored choice; the choice is stored again only when the user changes it, and
  // index 1 means the spreadsheet style while any other index means plain.
  FCsvStyle = LoadCsvStyleChoice();
  FSelCsvStyle->set_gIndex(static_cast<int>(FCsvStyle));
  FSelCsvStyle->onChangeIndex = [this](TSelectTextPanel*, int index) {
    const TCsvStyle style = index == 1 ? TCsvStyle::kSpreadsheetRu : TCsvStyle::kPlain;
    if (style == FCsvStyle) return;
    FCsvStyle = style;
    SaveCsvStyleChoice(style);
  };
  PlaceFormatSelectors(350);
}

void TBase_export_panel::PlaceFormatSelectors(int top) {
  if (FSelTimeFormat) FSelTimeFormat->setGeometry(width() - 255, top, 250, 40);
  if (FSelCsvStyle) FSelCsvStyle->setGeometry(width() - 255, top + 40, 250, 40);
}

void TBase_export_panel::CreateTimePanel(const TTime_Interval& range) {
  FTime_panel = std::make_unique<TTime_interval_panel>(this, range);
  FTime_panel->setGeometry(0, 30, width(), 70);
  FTime_panel->onCalendarRequest = [this](TTime_interval_panel*, int which) {
    OpenCalendar(which);
  };
}

void TBase_export_panel::OpenCalendar(int which) {
  // A calendar already open is deleted later; FCalendarP is a QPointer, so it reads null once Qt
  // has deleted its panel.
  if (FCalendarP) FCalendarP->deleteLater();
  // 0 stands for the start date; any other value stands for the end date.
  cur_date_btn = which == 0 ? btn_from : btn_to;
  const TCalendar_sett s = FTime_panel->GetCalendarSettings(which);
  FCalendarP = new TCalendar_panel(this, s.Date);  // owned by the panel as its Qt child
  FCalendarP->move(s.Left, s.Top);
  FCalendarP->show();
  FCalendarP->raise();
  // cur_date_btn decides which end of the range gets the picked date, and the calendar then hides
  // and deletes itself.
  FCalendarP->onSelectDate = [this](TCalendar_panel* cal, double date) {
    if (cur_date_btn == btn_from)
      FTime_panel->set_gDateFrom(date);
    else
      FTime_panel->set_gDateTo(date);
    cal->hide();
    cal->deleteLater();
  };
  FCalendarP->OnMouseLeave = [](TFocus_panel* cal) {
    cal->hide();
    cal->deleteLater();
  };
}

TUser_Time_Interval TBase_export_panel::UserTimeInterval() {
  if (FTime_panel) return FTime_panel->GetUser_Time_Range();
  // Without a time panel the stored range is used, with both "changed" flags false.
  return TUser_Time_Interval{FTimeInfo, false, false};
}

void TBase_export_panel::SetExportType(TExpType type) {
  FExportType = type;
  LogInfo(kBaseExportPanelUnit, "SetExportType", std::string("Set export type = ") + ExportTypeName(type));
}

void TBase_export_panel::SubTypeChanged(int index) {
  static constexpr TExpType kinds[] = {ET_CSV_CHANNEL, ET_CSV_GROUP, ET_CSV_UNION};
  // Indexes 0 to 2 map to channel, group and union exports; any other index is ignored.
  if (index >= 0 && index < 3) SetExportType(kinds[index]);
}

void TBase_export_panel::ShowSelectors(bool on) {
  if (FTypeEx_panel) FTypeEx_panel->setVisible(on);
  // Example: a journal dialog with CSV chosen shows the date layout and style choices but not the
  // sub-type buttons; a database export hides all three.
  const bool csv = FExportType != ET_DB_ARCHIVE && FExportType != ET_DB_JOURNAL;
  const bool archive = FDlgType != DLG_JOURNAL;
  if (FsubEx_panel) FsubEx_panel->setVisible(on && archive && csv);
  if (FSelTimeFormat) FSelTimeFormat->setVisible(on && csv);
  if (FSelCsvStyle) FSelCsvStyle->setVisible(on && csv);
}

void TBase_export_panel::ProgressMode(bool on) {
  ShowSelectors(!on);
  if (FProgressP) {
    // Reset to 0 at both entry and exit, so the next run starts from an empty bar.
    FProgressP->set_gProgress(0);
    FProgressP->setVisible(on);
    if (on) FProgressP->raise();
  }
  EnableControls(!on);
}

void TBase_export_panel::EnableControls(bool enabled) {
  if (FTime_panel) FTime_panel->setEnabled(enabled);
  if (FControl_panel) FControl_panel->DisableControl(enabled);
}

void TBase_export_panel::RunCmd() {
  if (FExport_state || FError_Flag) return;
  SetStatus(QString(), false);
  ProgressMode(true);
  // The flag is set before the engine is checked, so a second Run is ignored from here on.
  FExport_state = true;
  if (!FEngine) return;
  FEngine->Set_User_Interval(UserTimeInterval().time_interval);
  FEngine->SetCsvTimeFormat(FTimeFormatCsv);
  FEngine->SetCsvStyle(FCsvStyle);
}

void TBase_export_panel::StopExport() {
  if (FEngine) FEngine->StopExport();
}

void TBase_export_panel::CloseCmd() {
  // Clearing the flag before the engine ends makes a later OnEngineDone return at once without
  // touching the controls.
  if (FExport_state) {
    StopExport();
    FExport_state = false;
    EnableControls(true);
  }
  // The panel may be freed by the owner's handler: the worker must have ended first.
  ReleaseEngine();
  CloseStep();
  if (onCloseExp) onCloseExp(this);
}

void TBase_export_panel::BindEngine(TDB_export& engine) {
  std::weak_ptr<int> alive = FAlive;
  // Runs on the worker thread: it reads the value there and only posts a task, so the panel itself
  // is touched solely on the user-interface thread.
  engine.onShowProgress = [this, alive](TDB_export* e) {
    const int value = e->Exp_progress();
    platform::UiQueue::Instance().Post([this, alive, value] {
      // The weak pointer fails once the panel is destroyed, and the posted task then does nothing.
      if (alive.lock()) OnEngineProgress(value);
    });
  };
  engine.onThreadDone = [this, alive](TDB_export*) {
    platform::UiQueue::Instance().Post([this, alive] {
      if (alive.lock()) OnEngineDone();
    });
  };
}

void TBase_export_panel::OnEngineProgress(int value) {
  set_gProgressVal(value);
  update();
}

void TBase_export_panel::OnEngineDone() {
  if (!FExport_state) return;  // stopped by closing: nothing to show
  FExport_state = false;
  ProgressMode(false);
  bool ok = true;
  if (FEngine) {
    // The worker posted this end notification just before finishing, so the wait here is short.
    FEngine->WaitForEnd();  // the worker has only its return left
    const std::string error = FEngine->ErrorText();
    if (!error.empty() || FEngine->firstErrCode() != 0) {
      ok = false;
      // The engine's text comes first; without it the first code is shown, for example "code 5".
      const std::string reason =
          error.empty() ? "code " + std::to_string(FEngine->firstErrCode()) : error;
      LogError(kBaseExportPanelUnit, "ThreadDone", "export failed: " + reason);
      SetStatus(QStringLiteral("Ошибка экспорта: ") + QString::fromStdString(reason), true);
    } else {
      SetStatus(QStringLiteral("Экспорт завершён, файлов: %1")
                    .arg(static_cast<int>(FEngine->WrittenFiles().size())),
                false);
    }
  }
  // Called on success and failure alike, before the command button becomes the exit button.
  ExportFinished(ok);
  OfferExit();
}

void TBase_export_panel::OfferExit() {
  if (!FControl_panel) return;
  FControl_panel->ChangeButtonCaption(QStringLiteral("Выход"));
  FControl_panel->DisableControl(false);
}

void TBase_export_panel::LayOutJournalExport() {
  // The journal dialogs have no channel list, so progress, type buttons and format choices move up
  // to 150.
  FProgressP->move(0, 150);
  FTypeEx_panel->move(5, 150);
  PlaceFormatSelectors(150);
  SetExportType(ET_CSV_JOURNAL);
}

void TBase_export_panel::ChooseJournalType(int index) {
  // Index 0 is CSV; any other index exports to the journal database file.
  SetExportType(index == 0 ? ET_CSV_JOURNAL : ET_DB_JOURNAL);
  ShowSelectors(true);
}

std::unique_ptr<TSelectChannelsPanel> TBase_export_panel::MakeChannelSelector() {
  auto list = std::make_unique<TSelectChannelsPanel>(this);
  list->setGeometry(0, 150, width(), kChannelListHeight);
  return list;
}

void TBase_export_panel::ReleaseEngine() {
  if (!FEngine) return;
  FEngine->StopExport();
  // Polls every 5 ms until the worker stops or CloseWaitMs passes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseWaitMs());
  while (FEngine->ThreadWorking() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!FEngine->ThreadWorking()) {
    // Destroying the engine joins its worker, which is why this is done only once the worker has
    // stopped.
    FEngine.reset();  // joins a worker that has only its return left
    return;
  }
  LogWarning(kBaseExportPanelUnit, "ReleaseEngine", "export worker still running; it frees its engine at its end");
  // The engine is moved into a detached thread whose reset blocks until the worker ends, so the
  // user-interface thread does not block.
  gHandedOver.fetch_add(1);
  std::thread([engine = std::move(FEngine)]() mutable {
    engine.reset();  // joins the worker
    gHandedOver.fetch_sub(1);
  }).detach();
}

void TBase_export_panel::PaintContent() {
  Canvas& c = canvas();
  c.SetBrush(ThemeColors[0]);
  // A 30 px band at the top of the panel holds the caption text.
  c.FillRect(CanvasRect::FromSize(0, 0, width(), 30));
  TTextOut text(c, 14);
  text.set_gFontColor(ThemeColors[2]);
  text.TextToCanvas(FCaption, CanvasRect::FromSize(0, 0, width(), 30));
}
