// The export dialogs (file conversion and remote download), the about panel and the time
// point dialog, in their main states, on sample files written by the fixture writer.
#include <QCoreApplication>
#include <QMouseEvent>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "archive_db/fixture/archive_fixture.h"
#include "export/gui/AboutPanel.h"
#include "export/gui/Archive_export_panel.h"
#include "export/gui/Journal_export_panel.h"
#include "export/gui/Remote_arch_exp_panel.h"
#include "export/gui/Remote_jour_exp_panel.h"
#include "platform/UiQueue.h"
#include "tools/gallery/Gallery.h"
#include "viewer/SelectTimeDlg.h"

namespace gallery {

namespace {

// The sample archive, journal and time ranges are all placed around this moment in seconds.
constexpr int32_t kT0 = 1614939300;  // 05.03.21 10:15:00

// A click on one button of a segmented choice.
void ClickInto(TMultiButtonPanel& panel, int index) {
  // The click is a press followed by a release at (5, 5) inside the button, both sent
  // synchronously. The release carries no held buttons, because the left button is up once it is
  // released.
  TGroupButton& b = panel.Button(index);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&b, &press);
  QCoreApplication::sendEvent(&b, &release);
}

// Each channel 1…channels gets one revision and one segment: three days from kT0 at one sample a
// minute, holding 200 samples 100·ch + i, so channel 3 holds 300…499.
fixture::ArchiveContent SampleArchive(int channels) {
  fixture::ArchiveContent content;
  for (int ch = 1; ch <= channels; ++ch) {
    fixture::ChannelRevision r;
    r.chan_id = ch;
    r.name = "Канал " + std::to_string(ch);
    r.unit = "°C";
    content.revisions.push_back(r);
    fixture::Segment s;
    s.chan_id = ch;
    s.create_sec = kT0;
    s.close_sec = kT0 + 3 * 86400;
    s.period_ms = 60000;
    for (int i = 0; i < 200; ++i) s.samples.push_back(100 * ch + i);
    content.segments.push_back(s);
  }
  return content;
}

// Serves the hand-over queue until the dialog's export has ended.
void ServeUntilEnd(TBase_export_panel& panel) {
  // The 60 s deadline ends the loop even if the export never reports its end. Each turn runs
  // queued hand-overs, then Qt events, then sleeps 5 ms; a last drain runs anything queued as the
  // export ended.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (panel.ExportRunning() && std::chrono::steady_clock::now() < limit) {
    platform::UiQueue::Instance().Drain();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  platform::UiQueue::Instance().Drain();
}

// Three ranges numbered 1 to 3: the three days from kT0, then 40 to 31 days before it, then 30
// days before it up to one second before kT0.
TArch_time_ranges SampleRanges() {
  TArch_time_ranges r{};
  r.range_count = 3;
  r.range_list[0] = {1, kT0, kT0 + 3 * 86400};
  r.range_list[1] = {2, kT0 - 40 * 86400, kT0 - 31 * 86400};
  r.range_list[2] = {3, kT0 - 30 * 86400, kT0 - 1};
  return r;
}

// Ten archive channels and 20 journal events one minute apart are written below `dir` before any
// dialog is built.
void RenderFileDialogs(Output& out, const std::string& dir) {
  const std::string rad = dir + "/archive_1234567.rad";
  const std::string rjd = dir + "/journal_1234567.rjd";
  fixture::WriteArchive(rad, SampleArchive(10), {});
  fixture::JournalContent journal;
  for (int i = 0; i < 20; ++i) journal.events.push_back({kT0 + 60 * i, 0, 1, 0, 0, 0, 0, 1});
  fixture::WriteJournal(rjd, journal, {});
  // Replaces the shared file chooser with one that ignores its arguments and always returns the
  // captured path; an empty path stands for no file chosen.
  auto answer = [](std::string path) {
    TBase_export_panel::FileChooser() = [path](QWidget*, const QString&, const QString&,
                                               const QString&) {
      return QString::fromStdString(path);
    };
  };
  {
    answer(rad);
    TArch_exp_panel panel(nullptr);
    out.Save(panel, QStringLiteral("export_archive_ready"));
    TMulti_select_grid& grid = panel.SelectChannels()->Grid();
    // Cells 2, 5 and 8 are clicked 2 pixels inside their top-left corners, which ticks three
    // channels.
    for (int i : {2, 5, 8}) {
      const CanvasRect c = grid.CellRect(i);
      grid.ClickAt(c.Left + 2, c.Top + 2);
    }
    ClickInto(*panel.SubTypePanel(), 1);
    out.Save(panel, QStringLiteral("export_archive_channels_groups"));
    // The export is started and served until it ends, so the third picture shows the finished
    // state.
    panel.RunCmd();
    ServeUntilEnd(panel);
    out.Save(panel, QStringLiteral("export_archive_finished"));
  }
  {
    answer(rad);
    TArch_exp_panel panel(nullptr);
    // Every channel is unticked, the choice is written back and the "all" box is cleared before
    // the run, so the picture shows a run with no channel chosen; nothing is served afterwards.
    panel.SelectChannels()->Grid().set_gAllItems(false);
    panel.SelectChannels()->WriteOutput();
    panel.SelectChannels()->AllBox().set_gValue(false);
    panel.RunCmd();
    out.Save(panel, QStringLiteral("export_archive_no_channel"));
  }
  {
    answer("");
    TArch_exp_panel panel(nullptr);
    out.Save(panel, QStringLiteral("export_archive_no_file"));
  }
  {
    answer(rjd);
    TJournal_exp_panel panel(nullptr);
    out.Save(panel, QStringLiteral("export_journal_ready"));
    panel.RunCmd();
    ServeUntilEnd(panel);
    out.Save(panel, QStringLiteral("export_journal_finished"));
  }
}

void RenderRemoteDialogs(Output& out) {
  const TArch_time_ranges ranges = SampleRanges();
  {
    TRemoteArchExpPanel panel(nullptr);
    panel.set_SerialNumber("1234567");
    out.Save(panel, QStringLiteral("remote_archive_waiting"));
    panel.SetArchRangeList(&ranges);
    out.Save(panel, QStringLiteral("remote_archive_ranges"));
    panel.RangePanel()->OpenList();
    out.Save(panel, QStringLiteral("remote_archive_range_list"));
    // The range list is closed again before the type is switched, so it does not cover the later
    // pictures.
    panel.RangePanel()->CloseList();
    ClickInto(*panel.TypePanel(), 1);
    out.Save(panel, QStringLiteral("remote_archive_csv"));
    // After the run starts, the caption and the value 45 are set by hand to show the downloading
    // state, and then the error view.
    panel.RunCmd();
    panel.set_gProgressCap(QStringLiteral("Передача данных"));
    panel.set_gProgressVal(45);
    out.Save(panel, QStringLiteral("remote_archive_downloading"));
    panel.ShowDownloadError(QStringLiteral("регистратор не ответил за 30 с, загрузка отменена"));
    out.Save(panel, QStringLiteral("remote_archive_download_error"));
  }
  {
    TRemoteJourExpPanel panel(nullptr);
    panel.set_SerialNumber("1234567");
    // The journal panel shows a two-day interval starting at kT0.
    panel.ShowTimeIntervalpanel({kT0, kT0 + 86400 * 2});
    out.Save(panel, QStringLiteral("remote_journal_range"));
    panel.RunCmd();
    panel.set_gProgressCap(QStringLiteral("Формирование файла"));
    panel.set_gProgressVal(10);
    out.Save(panel, QStringLiteral("remote_journal_downloading"));
  }
}

void RenderTimeDialogs(Output& out) {
  // The selectable range runs from kT0 for two days plus 6300 s (1 h 45 min).
  const TTime_Interval range{kT0, kT0 + 2 * 86400 + 6300};
  {
    TSelectTimeDlg dlg(nullptr, Tarch_time{kT0 + 3600, 0}, range);
    out.Save(dlg, QStringLiteral("select_time"));
    // The apply button is hovered, and then the time button is clicked to open the wheel, which is
    // hovered at (65, 10), before the second save.
    const CanvasRect ok = dlg.Button(TSelectTimeDlg::kApply).gRect;
    dlg.HoverAt(ok.Left + 5, ok.Top + 5);
    const CanvasRect t = dlg.Button(TSelectTimeDlg::kTime).gRect;
    dlg.ClickAt(t.Left + 5, t.Top + 5);
    dlg.TimeSelect()->HoverAt(5 + 40 + 20, 10);
    out.Save(dlg, QStringLiteral("select_time_wheel_open"));
  }
  {
    // A one-hour range keeps the whole choice within one day.
    TSelectTimeDlg dlg(nullptr, Tarch_time{kT0, 0}, TTime_Interval{kT0, kT0 + 3600});
    out.Save(dlg, QStringLiteral("select_time_one_day"));
  }
  {
    TAboutPanel about(nullptr);
    out.Save(about, QStringLiteral("about_panel"));
  }
}

}  // namespace

void RenderExport(Output& out) {
  // Exports and downloads write below the base folder: a scratch one, gone at the end.
  ScratchHome home;
  // The shared chooser is saved first and put back at the end, so the path answers set here do not
  // outlive the export pictures; the restore runs before ScratchHome is destroyed.
  const TBase_export_panel::TFileChooser chooser = TBase_export_panel::FileChooser();
  RenderFileDialogs(out, home.Path());
  RenderRemoteDialogs(out);
  RenderTimeDialogs(out);
  TBase_export_panel::FileChooser() = chooser;
}

}  // namespace gallery
