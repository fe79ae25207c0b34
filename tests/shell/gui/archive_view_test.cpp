// The archive viewer in the main window: opened from the main toolbar in place of the
// workspace, driven by the archive toolbar, and left back to the live screens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "export/gui/Archive_export_panel.h"
#include "platform/UiQueue.h"
#include "shell/MainToolBar.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "viewer/BaseArchPanel.h"
#include "workspace/BasePanel.h"
#include "workspace/DataPanel.h"

namespace {

constexpr int32_t kStart = 1'772'352'000;

// Two channels at 1 s over five minutes.
fixture::ArchiveContent Archive() {
  fixture::ArchiveContent a;
  a.revisions = {{1, 1, 0, "Давление", "МПа", 0, 400, 0, 1}, {2, 1, 0, "Темп", "°C", 0, 100, 0, 1}};
  for (int ch : {1, 2}) {
    fixture::Segment s;
    s.chan_id = ch;
    s.create_sec = kStart;
    s.close_sec = kStart + 300;
    s.period_ms = 1000;
    for (int i = 0; i < 300; ++i) s.samples.push_back(i * ch);
    a.segments.push_back(s);
  }
  return a;
}

class ArchiveViewWindow : public journey::WindowFixture {
 protected:
  TForm1& Start() { return OpenWindow({}); }
};

}  // namespace

TEST_F(ArchiveViewWindow, ArchiveToolbarDoesNothingWithoutAViewer) {
  TForm1& form = Start();
  ASSERT_NE(form.ArchToolBar(), nullptr);
  form.ArchToolBarAction(ATB_SHOW_SIDE);
  form.ArchToolBarAction(ATB_CLOSE);
  EXPECT_EQ(form.ArchViewer(), nullptr);
  EXPECT_FALSE(form.MainToolBar()->isHidden());
  EXPECT_FALSE(form.SidePanel()->isHidden());
}

TEST_F(ArchiveViewWindow, OpenFromTheToolbarChooseATimeAndLeaveBackToTheLiveScreens) {
  const std::string path = home_.file("a.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, Archive(), {}));
  TForm1& form = Start();
  ASSERT_NE(form.Workspace(), nullptr);

  // The main toolbar's archive view: the viewer takes the workspace's place, views disabled.
  form.MainToolBar()->btnWorkView->Press();
  QPointer<TBaseArchPanel> v = form.ArchViewer();
  ASSERT_FALSE(v.isNull());
  EXPECT_TRUE(v->isVisible());
  EXPECT_FALSE(v->Chart().isEnabled());
  EXPECT_TRUE(form.MainToolBar()->isHidden());
  EXPECT_FALSE(form.ArchToolBar()->isHidden());
  EXPECT_TRUE(form.ArchToolBar()->gShowSidePanel());
  EXPECT_TRUE(form.SidePanel()->isHidden());
  EXPECT_TRUE(form.Workspace()->isHidden());
  EXPECT_EQ(v->size(), form.ClientArea()->size());
  // Asking again keeps the one viewer.
  form.MainToolBar()->btnWorkView->Press();
  EXPECT_EQ(form.ArchViewer(), v.data());

  // A file shown with its channels, as from the file dialog or the command line.
  ASSERT_EQ(form.OpenArchiveView(QString::fromStdString(path)), v.data());
  ASSERT_TRUE(v->DBConnectionOn());
  EXPECT_TRUE(v->Chart().isEnabled());
  EXPECT_EQ(v->DB()->ExecuteTask().channels_count, 2);

  // The time button opens the time dialog; a minute on moves the cursor there.
  v->ToStart();
  v->Mid().Press(TMidPanel::btnSelectTime);
  TSelectTimeDlg* dlg = v->TimeDlg();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(v->Chart().isEnabled());
  const CanvasRect& t = dlg->Button(TSelectTimeDlg::kTime).gRect;
  dlg->ClickAt(t.Left + 5, t.Top + 5);
  ASSERT_NE(dlg->TimeSelect(), nullptr);
  dlg->TimeSelect()->ClickAt(5 + 40 + 20, 10);  // minutes up
  dlg->TimeSelectorLeft();
  const CanvasRect& ok = dlg->Button(TSelectTimeDlg::kApply).gRect;
  dlg->ClickAt(ok.Left + 5, ok.Top + 5);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(v->TimeDlg(), nullptr);
  EXPECT_TRUE(v->Chart().isEnabled());
  EXPECT_EQ(v->DB()->GetgCurTime().sec_t, kStart + 60);

  // The archive toolbar's side-panel button hides and shows the viewer's own side panel.
  const int chart_width = v->Chart().width();
  form.ArchToolBar()->btnShowSide->Press();
  EXPECT_FALSE(v->gShowSidePanel());
  EXPECT_FALSE(form.ArchToolBar()->gShowSidePanel());
  EXPECT_GT(v->Chart().width(), chart_width);
  EXPECT_TRUE(form.SidePanel()->isHidden());  // the device list stays out of the way
  form.ArchToolBar()->btnShowSide->Press();
  EXPECT_TRUE(v->gShowSidePanel());
  EXPECT_EQ(v->Chart().width(), chart_width);

  // Leaving: the viewer goes, the live screens, device list and main toolbar come back.
  form.ArchToolBar()->btnShowSide->Press();  // left hidden: the next viewer starts with it shown
  form.ArchToolBar()->btnWorkView->Press();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(form.ArchViewer(), nullptr);
  EXPECT_FALSE(form.MainToolBar()->isHidden());
  EXPECT_TRUE(form.ArchToolBar()->isHidden());
  EXPECT_FALSE(form.SidePanel()->isHidden());
  EXPECT_FALSE(form.Workspace()->isHidden());
  // After leaving, the archive toolbar does nothing again.
  form.ArchToolBarAction(ATB_CLOSE);
  EXPECT_FALSE(form.MainToolBar()->isHidden());

  form.MainToolBar()->btnWorkView->Press();
  ASSERT_NE(form.ArchViewer(), nullptr);
  EXPECT_TRUE(form.ArchViewer()->gShowSidePanel());
  EXPECT_TRUE(form.ArchToolBar()->gShowSidePanel());
  EXPECT_TRUE(messages_.empty());
}

// A settings command while the viewer is open (the File menu stays in reach) builds the new
// workspace behind the viewer, not beside it; leaving the viewer shows the new one.
TEST_F(ArchiveViewWindow, WorkspaceRebuiltWhileTheViewerIsOpenStaysBehindIt) {
  TForm1& form = Start();
  form.AskYesNo = [](const QString&) { return true; };
  form.MainToolBar()->btnWorkView->Press();
  QPointer<TBaseArchPanel> v = form.ArchViewer();
  ASSERT_FALSE(v.isNull());
  form.ResetSettings();
  ASSERT_NE(form.Workspace(), nullptr);
  EXPECT_TRUE(form.Workspace()->isHidden());
  EXPECT_TRUE(form.SidePanel()->isHidden());
  EXPECT_TRUE(form.MainToolBar()->isHidden());
  QCoreApplication::processEvents();
  EXPECT_EQ(v->size(), form.ClientArea()->size());
  form.ArchToolBar()->btnWorkView->Press();
  EXPECT_FALSE(form.Workspace()->isHidden());
  EXPECT_FALSE(form.MainToolBar()->isHidden());
}

namespace {

// Serves the hand-over queue and events until `done` holds (bounded so a fault cannot hang).
template <typename Pred>
bool ServeUntil(Pred done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    platform::UiQueue::Instance().Drain();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  platform::UiQueue::Instance().Drain();
  return done();
}

void ClickButton(QWidget& panel, const TDT_btn& b) {
  widget_test::Click(
      panel, QPoint((b.gRect.Left + b.gRect.Right) / 2, (b.gRect.Top + b.gRect.Bottom) / 2));
}

// Data lines of every CSV file under a folder, by file name.
std::map<std::string, std::vector<std::string>> CsvLines(const std::string& root) {
  std::map<std::string, std::vector<std::string>> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::istringstream in(testing_support::ReadFile(e.path().string()));
    auto& lines = out[e.path().filename().string()];
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != ';') lines.push_back(line);
  }
  return out;
}

}  // namespace

// "Экспорт в CSV" in the viewer's side panel opens the export dialog with the shown range and
// channels filled in, and its "Применить" writes exactly those; the print panel's button gives
// the printed range.
TEST_F(ArchiveViewWindow, ExportOfWhatIsShownWithRealClicks) {
  const std::string path = home_.file("a.rad");
  ASSERT_TRUE(fixture::WriteArchive(path, Archive(), {}));
  TForm1& form = Start();
  form.resize(1280, 800);
  QPointer<TBaseArchPanel> v = form.OpenArchiveView(QString::fromStdString(path));
  ASSERT_FALSE(v.isNull());
  // Channel 2 alone, shown with the side panel's button; ten pixels a row, so the chart holds
  // only part of the five minutes.
  ASSERT_TRUE(v->ChooseChannels({2}));
  ClickButton(v->Side(), v->Side().BtnRunQuery());
  v->Chart().set_gStep_x(10);
  v->ToStart();
  v->RebuildAt(Tarch_time{kStart + 120, 0});
  TShownPart shown;
  ASSERT_TRUE(v->ShownPart(shown));
  EXPECT_EQ(shown.channels, std::vector<int>{2});
  EXPECT_GT(shown.range.time_from, kStart);
  EXPECT_LT(shown.range.time_to, kStart + 299);
  // One row a step across the chart's trend area, around the cursor's time.
  const int across = (v->Chart().TrendRight() - v->Chart().ChartRect().Left) / v->Chart().gStep_x();
  EXPECT_NEAR(shown.range.time_to - shown.range.time_from + 1, across, 2);
  EXPECT_LE(shown.range.time_from, kStart + 120);
  EXPECT_GE(shown.range.time_to, kStart + 120);

  ClickButton(v->Side(), v->Side().BtnExportCsv());
  auto* dlg = dynamic_cast<TArch_exp_panel*>(form.FileConversionPanel());
  ASSERT_NE(dlg, nullptr);
  ASSERT_FALSE(dlg->onError_flag());
  const TUser_Time_Interval r = dlg->TimePanel()->GetUser_Time_Range();
  EXPECT_EQ(r.time_interval.time_from, shown.range.time_from);
  EXPECT_EQ(r.time_interval.time_to, shown.range.time_to);
  ASSERT_EQ(dlg->SelectedChannels().channels_count, 1);
  EXPECT_EQ(dlg->SelectedChannels().ch_id[0], 2);
  widget_test::Click(dlg->ControlPanel()->btnRun());
  ASSERT_TRUE(ServeUntil([&] { return !dlg->ExportRunning(); }));
  EXPECT_FALSE(dlg->StatusIsError()) << dlg->StatusText().toStdString();
  auto files = CsvLines(home_.file("Export_to_csv"));
  ASSERT_EQ(files.size(), 1u);
  const auto& lines = files.begin()->second;
  EXPECT_NE(files.begin()->first.find("_Channel2_"), std::string::npos);
  EXPECT_EQ(static_cast<int>(lines.size()), shown.range.time_to - shown.range.time_from + 1);
  widget_test::Click(dlg->ControlPanel()->btnClose());
  ServeUntil([&] { return form.FileConversionPanel() == nullptr; });
  ASSERT_EQ(form.FileConversionPanel(), nullptr);

  // The print panel from the cursor to the end: its range goes to the dialog.
  std::filesystem::remove_all(home_.file("Export_to_csv"));
  v->Mid().Press(TMidPanel::btnToPrint);
  ASSERT_TRUE(v->Print().isVisible());
  const TTime_Interval printed = v->DB()->UserInterval();
  EXPECT_GT(printed.time_from, kStart);
  ClickButton(v->Print(), v->Print().BtnExportCsv());
  dlg = dynamic_cast<TArch_exp_panel*>(form.FileConversionPanel());
  ASSERT_NE(dlg, nullptr);
  const TUser_Time_Interval p = dlg->TimePanel()->GetUser_Time_Range();
  EXPECT_EQ(p.time_interval.time_from, printed.time_from);
  EXPECT_EQ(p.time_interval.time_to, printed.time_to);
  widget_test::Click(dlg->ControlPanel()->btnRun());
  ASSERT_TRUE(ServeUntil([&] { return !dlg->ExportRunning(); }));
  files = CsvLines(home_.file("Export_to_csv"));
  ASSERT_EQ(files.size(), 1u);
  // Samples lie at whole seconds up to the file's last one, 299 s after the start.
  EXPECT_EQ(static_cast<int>(files.begin()->second.size()),
            std::min(printed.time_to, kStart + 299) - printed.time_from + 1);
}
