/*
 * Builds the dialog that opens an archive file from disk and exports chosen channels to CSV files
 * or a database file. Construction makes the button strip and status line, lets the base class ask
 * for and open the file, and then adds the channel list; a preset also fills in the range and
 * selects its channels. RunCmd refuses an empty selection, lets the base class pass on range, date
 * layout and CSV style, and then gives the engine the channels and the export kind before starting
 * its worker.
 */
#include "export/gui/Archive_export_panel.h"

#include "logging/logger_unit.h"

namespace {
constexpr const char* kArchiveExportPanelUnit = "Archive_export_panel";
}

TArch_exp_panel::TArch_exp_panel(QWidget* owner, const QString& path) : TBase_export_panel(owner) {
  FPresetPath = path;
  Build(nullptr);
}

TArch_exp_panel::TArch_exp_panel(QWidget* owner, const TArchExportPreset& preset)
    : TBase_export_panel(owner) {
  FPresetPath = preset.path;
  Build(&preset);
}

void TArch_exp_panel::Build(const TArchExportPreset* preset) {
  FDlgType = DLG_ARCH_OFFLINE;
  FCaption = QStringLiteral("Импорт данных архива");
  resize(500, 500);
  // The strip must exist before CreateStatusLine, which places the status line inside it and does
  // nothing without it.
  CreateControlPanel(430);
  CreateStatusLine();
  BuildForFile(QStringLiteral("Выбор файла архива регистратора Ф5310:"),
               ExportFileFilter(QStringLiteral("Файл архива Ф5310"), QStringLiteral(".rad")));
  // Set when the file was not chosen or could not be opened: no channel list or selectors are
  // built, and BuildForFile has already written the reason in the status line.
  if (FError_Flag) {
    FControl_panel->DisableControl(false);
    return;
  }
  FSelectChan = MakeChannelSelector();
  // FSelectData was filled with this same list by OpenDBAndGetInfo, so without a preset every
  // channel of the file starts selected.
  const Texp_channels& all = FDB_Arch()->Channels();
  Texp_channels shown = all;
  // Keeps the file's order and drops preset numbers the file lacks: with file channels 1, 2, 5 and
  // preset {5, 9}, shown becomes {5}.
  if (preset) {
    shown.channels_count = 0;
    for (int i = 0; i < all.channels_count; ++i)
      for (int ch : preset->channels)
        if (all.ch_id[i] == ch) shown.ch_id[shown.channels_count++] = all.ch_id[i];
    FTime_panel->ShowUserRange(preset->range);
  }
  // Each item by the file's own channel number and name: that is the channel exported.
  FSelectChan->SetItems(TSelectChannelsPanel::ChannelItems(all, FDB_Arch()->Chan_name_list()), all,
                        &FSelectData);
  // Applied after SetItems, because the items are always built from every channel of the file.
  if (preset) FSelectChan->Select(shown);
  FProgressP->move(0, 320);
  SetExportType(ET_CSV_CHANNEL);
  FsubEx_panel->show();
}

TArch_exp_panel::~TArch_exp_panel() { ReleaseEngine(); }

bool TArch_exp_panel::OpenDBAndGetInfo() {
  // On failure OpenEngine has logged the reason and set the error flag, and the engine is freed
  // when this call returns.
  if (!OpenEngine(std::make_unique<TDB_Archive_exp>(FPathToData), kArchiveExportPanelUnit, "FDB_Arch")) return false;
  FSelectData = FDB_Arch()->Channels();
  return true;
}

void TArch_exp_panel::CreateControlPanel(int top) {
  InstallControlPanel(std::make_unique<Tcmd_arch_exp_panel>(this), top);
}

void TArch_exp_panel::EnableControls(bool enabled) {
  TBase_export_panel::EnableControls(enabled);
  if (FSelectChan) FSelectChan->setEnabled(enabled);
}

void TArch_exp_panel::TypeChanged(int index) {
  // Index 0 of the type buttons is CSV; any other index exports to the database file, and
  // ShowSelectors then hides the CSV-only choices.
  SetExportType(index == 0 ? ET_CSV_CHANNEL : ET_DB_ARCHIVE);
  ShowSelectors(true);
}

void TArch_exp_panel::RunCmd() {
  if (FExport_state || FError_Flag || !FEngine) return;
  // An export of no channel would end at once with nothing written.
  if (FSelectData.channels_count == 0) {
    SetStatus(QStringLiteral("Не выбран ни один канал"), true);
    LogWarning(kArchiveExportPanelUnit, "RunCmd", "no channel selected: export refused");
    return;
  }
  // Must come first: it switches to progress mode and sets the running flag, and it gives the
  // engine the range, date layout and style before the worker starts.
  TBase_export_panel::RunCmd();
  FDB_Arch()->SetUser_Channels(FSelectData);
  FDB_Arch()->SetExportType(FExportType);
  FEngine->Start_exp_thread();
}
