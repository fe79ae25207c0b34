// The window started on settings files that fail the checks or need mending: a refused file
// is kept and the user told which and why; a mendable one loads whole. Feeds damaged files
// to the program, so it runs in a network namespace of its own (no logger is reached).
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <sstream>

#include "JourneyFixture.h"
#include "widgets/ChildPanel.h"
#include "workspace/BasePanel.h"

namespace {

using journey::EthernetUnit;
using journey::MainWindowJourneys;
using journey::WorkspaceFile;
namespace sf = settings_file;

std::string LogText(const testing_support::TempHome& home) {
  std::ifstream in(home.file(logger_unit::CurrentFileName()));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(MainWindowJourneys, RefusedNewestFileIsKeptAndTheUserToldWhichAndWhy) {
  const double now = sf::NowDateTime();
  WriteSettings("configA.rcd", WorkspaceFile({EthernetUnit("1111111", 5001)}, 2, now - 2));
  sf::TSettingsFile newer = WorkspaceFile({EthernetUnit("2222222", 5002)}, 3, now - 1);
  newer.panes[1].panel_widget_type = 7;  // no such widget type
  WriteSettings("configB.rcd", newer);
  const std::string refused = testing_support::ReadFile(Settings("configB.rcd"));

  journey::TBoxAnswerer ok(QMessageBox::Ok);
  TForm1& form = Start();
  ASSERT_TRUE(workspace_test::PumpUntil([&] { return !ok.texts.empty(); }));
  ASSERT_EQ(ok.texts.size(), 1u);
  EXPECT_TRUE(ok.texts[0].contains(QStringLiteral("Файл настроек «configB.rcd»")))
      << ok.texts[0].toStdString();
  EXPECT_TRUE(ok.texts[0].contains(QStringLiteral("widget type 7"))) << ok.texts[0].toStdString();
  // The older valid file is the workspace.
  ASSERT_EQ(form.SidePanel()->FdevCount(), 1);
  EXPECT_EQ(form.SidePanel()->RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №1111111"));
  EXPECT_NE(LogText(home_).find("[E]"), std::string::npos);
  EXPECT_NE(LogText(home_).find("configB.rcd"), std::string::npos);

  // Closing saves over the refused member only after moving it aside.
  CloseWindow();
  EXPECT_TRUE(testing_support::ReadFile(Settings("configB.rcd.refused")) == refused);
  sf::TSettingsFile saved;
  std::string newest;
  ASSERT_TRUE(ReadNewest(saved, &newest));
  EXPECT_EQ(newest, Settings("configB.rcd"));
  ASSERT_EQ(saved.devices.size(), 1u);
  EXPECT_EQ(saved.devices[0].serial_num.str(), "1111111");
  // Told once: the next start has nothing to say.
  journey::TBoxAnswerer again(QMessageBox::Ok);
  Start();
  workspace_test::TurnFor(100);
  EXPECT_TRUE(again.texts.empty());
}

TEST_F(MainWindowJourneys, BothMembersRefusedAtStartAreMovedAsideBeforeTheDefaults) {
  sf::TSettingsFile bad = WorkspaceFile({EthernetUnit("1111111", 5001)}, 2, sf::NowDateTime() - 1);
  bad.devices[0].conn_type = 9;
  WriteSettings("configA.rcd", bad);
  WriteSettings("configB.rcd", bad);
  const std::string image = testing_support::ReadFile(Settings("configA.rcd"));
  journey::TBoxAnswerer ok(QMessageBox::Ok);
  Start();
  ASSERT_TRUE(workspace_test::PumpUntil([&] { return ok.texts.size() >= 2; }));
  for (const QString& text : ok.texts) {
    EXPECT_TRUE(text.contains(QStringLiteral("connection type 9"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(".rcd.refused»"))) << text.toStdString();
  }
  EXPECT_TRUE(testing_support::ReadFile(Settings("configA.rcd.refused")) == image);
  EXPECT_TRUE(testing_support::ReadFile(Settings("configB.rcd.refused")) == image);
}

// What the tiling can leave (a width share of 0) and a period of 0 load mended: both
// devices and every pane are there, and nothing is said to the user.
TEST_F(MainWindowJourneys, MendableFileLoadsWholeAtStart) {
  sf::TSettingsFile f = WorkspaceFile(
      {EthernetUnit("1111111", 5001), EthernetUnit("2222222", 5002, 0)}, 3, sf::NowDateTime() - 1);
  f.panes[0].panel_caption.assign("first");
  f.panes[0].panel_pos.widthPart = 0;
  f.panes[2].panel_pos.heightPart = 140;
  WriteSettings("configB.rcd", f);
  journey::TBoxAnswerer ok(QMessageBox::Ok);
  TForm1& form = Start();
  workspace_test::TurnFor(100);
  EXPECT_TRUE(ok.texts.empty());
  EXPECT_EQ(form.SidePanel()->FdevCount(), 2);
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 2);
  EXPECT_EQ(form.Workspace()->FScreenCount, 4);
  int panes = 0;
  for (int s = 1; s < form.Workspace()->Screen().SlotCount(); ++s)
    if (TChildPanel* p = form.Workspace()->Screen().Pane(s)) {
      ++panes;
      if (p->gScreenId == 1) {
        EXPECT_EQ(p->gPanelCaption, QStringLiteral("first"));
      }
    }
  EXPECT_EQ(panes, 3);
  // The mended file is still the one on disk: nothing was written over it.
  std::vector<uint8_t> bytes;
  sf::TSettingsFile on_disk;
  ASSERT_TRUE(sf::ReadWholeFile(Settings("configB.rcd"), bytes));
  ASSERT_TRUE(sf::Parse(bytes, on_disk));
  EXPECT_EQ(on_disk.repairs.size(), 3u);
}

}  // namespace
