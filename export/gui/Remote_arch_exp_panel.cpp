/*
 * The archive variant of the remote download dialog. A range list filled by SetArchRangeList picks
 * the store id and time span, a channel grid writes into FChannels, and the type index chooses
 * between storing the downloaded archive and converting it to CSV. FillParams copies the chosen
 * channels into the request. Once the download is done, ConfigureEngine narrows them to the
 * channels the file holds.
 */
#include "export/gui/Remote_arch_exp_panel.h"

#include <algorithm>

#include "platform/DateTime.h"
#include "logging/logger_unit.h"

namespace {

constexpr const char* kRemoteArchExpPanelUnit = "Remote_arch_exp_panel";
const QString kOperational = QStringLiteral("1: Оперативный архив;");

// Unix seconds in the "dd.mm.yy hh:nn:ss" form of platform::FormatCivil.
QString RangeTime(int32_t seconds) {
  return QString::fromStdString(
      platform::FormatCivil("dd.mm.yy hh:nn:ss", platform::CivilFromUnix(seconds)));
}

}  // namespace

TRemoteArchExpPanel::TRemoteArchExpPanel(QWidget* owner) : TRemoteExpPanel(owner) {
  FDlgType = DLG_ARCHIVE;
  FTypeSource = QStringLiteral("*.RAD;*.CSV;");
  BuildRemote(500, QStringLiteral("Импорт данных архива"));
  set_gTimePanelTop(70);
  FAllChannels.channels_count = kMaxArchChannels;
  // Channel numbers run from 1 to kMaxArchChannels. FChannels starts with all of them and is the
  // selector's output, so each grid change lands there.
  for (int i = 0; i < kMaxArchChannels; ++i) FAllChannels.ch_id[i] = static_cast<uint8_t>(i + 1);
  FChannels = FAllChannels;
  Fexp_params.exp_ch = FChannels;
  FSelectChan = MakeChannelSelector();
  FSelectChan->SetItems(TSelectChannelsPanel::ChannelItems(kMaxArchChannels), FAllChannels,
                        &FChannels);
  // Until the logger reports its ranges, only the operational archive is offered.
  FRangeSpSource = kOperational;
  FRangePanel = std::make_unique<TSelectTextPanel>(this, FRangeSpSource, QString(), 1);
  FRangePanel->setGeometry(5, 37, width() - 10, 30);
  FRangePanel->set_gIndex(0);
  FRangePanel->onChangeIndex = [this](TSelectTextPanel*, int index) { ChooseRange(index); };
  SetExportType(ET_DB_ARCHIVE);
  ShowSelectors(true);
}

TRemoteArchExpPanel::~TRemoteArchExpPanel() {
  ReleaseEngine();
  Delete_temp_files();
}

void TRemoteArchExpPanel::CreateControlPanel(int top) {
  InstallControlPanel(std::make_unique<Tcmd_arch_exp_panel>(this), top);
}

QString TRemoteArchExpPanel::RangeChoices(const TArch_time_ranges& ranges) {
  QString s = kOperational;
  const int count = std::clamp<int32_t>(ranges.range_count, 0, kMaxArchRanges);
  // Choice n shows range_list[n - 1], so choice index i matches range_list[i] in ChooseRange; the
  // first choice always reads as the operational archive. Example: a count of 3 gives "1:
  // Оперативный архив;2: …;3: …;".
  for (int n = 2; n <= count; ++n) {
    const TArch_range& r = ranges.range_list[n - 1];
    s += QStringLiteral("%1: %2   %3;").arg(n).arg(RangeTime(r.time_from), RangeTime(r.time_to));
  }
  return s;
}

void TRemoteArchExpPanel::SetArchRangeList(const TArch_time_ranges* ranges) {
  if (ranges == nullptr) return;
  FRangesList = *ranges;
  FRangesList.range_count = std::clamp<int32_t>(FRangesList.range_count, 0, kMaxArchRanges);
  LogInfo(kRemoteArchExpPanelUnit, "SetArchRangeList",
          "Recive arch ranges: count = " + std::to_string(ranges->range_count));
  // With no ranges the choices stay as they were.
  if (FRangesList.range_count <= 0) return;
  FRangeSpSource = RangeChoices(FRangesList);
  FRangePanel->set_gSourceString(FRangeSpSource);
  FRangePanel->set_gIndex(0);
  // Applies the first range at once so the store id and the time panel match the shown choice.
  ChooseRange(0);
}

void TRemoteArchExpPanel::ChooseRange(int index) {
  if (index < 0 || index >= FRangesList.range_count) return;
  const TArch_range& r = FRangesList.range_list[index];
  Fexp_params.arch_store_id = r.store_id;
  // Showing the time panel also enables the run button when no export is running.
  ShowTimeIntervalpanel(TTime_Interval{r.time_from, r.time_to});
}

void TRemoteArchExpPanel::EnableControls(bool enabled) {
  TBase_export_panel::EnableControls(enabled);
  if (FSelectChan) FSelectChan->setEnabled(enabled);
  if (FRangePanel) FRangePanel->setEnabled(enabled);
}

void TRemoteArchExpPanel::TypeChanged(int index) {
  // Index 0 stores the archive file; any other index converts to CSV per channel.
  SetExportType(index == 0 ? ET_DB_ARCHIVE : ET_CSV_CHANNEL);
  if (index == 1 && FsubEx_panel) FsubEx_panel->set_gItemIndex(0);
  ShowSelectors(true);
}

bool TRemoteArchExpPanel::FillParams() {
  if (FChannels.channels_count == 0) {
    SetStatus(QStringLiteral("Не выбран ни один канал"), true);
    LogWarning(kRemoteArchExpPanelUnit, "DoExecuteExp", "no channel selected: download refused");
    return false;
  }
  Fexp_params.exp_ch = FChannels;
  return true;
}

std::unique_ptr<TDB_export> TRemoteArchExpPanel::MakeEngine(const std::string& path) const {
  return std::make_unique<TDB_Archive_exp>(path);
}

void TRemoteArchExpPanel::ConfigureEngine(TDB_export& engine) {
  engine.Set_User_Interval(TUser_Time_Interval{
      TTime_Interval{Fexp_params.time_from, Fexp_params.time_to}, false, false});
  // Only the chosen channels the file holds: a channel the logger left out would give an
  // empty file.
  auto& archive = static_cast<TDB_Archive_exp&>(engine);
  // The cast holds because MakeEngine creates a TDB_Archive_exp.
  const Texp_channels& held = archive.Channels();
  Texp_channels chosen{};
  for (int i = 0; i < FChannels.channels_count && i < kMaxArchChannels; ++i) {
    for (int k = 0; k < held.channels_count && k < kMaxArchChannels; ++k) {
      if (held.ch_id[k] == FChannels.ch_id[i]) {
        // Keeps the user's order: chosen {2, 5, 9} against a file holding {1, 2, 9} gives {2, 9}.
        chosen.ch_id[chosen.channels_count++] = FChannels.ch_id[i];
        break;
      }
    }
  }
  archive.SetUser_Channels(chosen);
}

void TRemoteArchExpPanel::OnEngineProgress(int value) {
  LogInfo(kRemoteArchExpPanelUnit, "ShowProgressVal", "Set progress to: " + std::to_string(value));
  // Conversion progress takes the last fifth of the bar: 0 shows 80, 50 shows 90, 100 shows 100.
  TBase_export_panel::OnEngineProgress(value / 5 + 80);
}
