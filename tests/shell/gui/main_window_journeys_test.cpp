// Journeys through the real main window: every step is a click or a key on the control where
// it is drawn, every question is answered on its message box, and the outcome is read from
// the window and from the settings files it leaves.
#include <gtest/gtest.h>

#include <QApplication>

#include "JourneyFixture.h"
#include "shell/MainToolBar.h"
#include "workspace/BasePanel.h"

namespace {

using journey::MainWindowJourneys;
using workspace_test::PumpUntil;
using workspace_test::TurnFor;
namespace sf = settings_file;

TEST_F(MainWindowJourneys, DeletingADeviceByItsRowButtonThenClosingSavesTheSession) {
  const uint16_t first = StartLogger("1111111");
  const uint16_t second = StartLogger("2222222");
  WriteSettings("configB.rcd", journey::WorkspaceFile({journey::EthernetUnit("1111111", first),
                                                       journey::EthernetUnit("2222222", second)},
                                                      2, sf::NowDateTime() - 1));
  TForm1& form = Start();
  TDataPanel& side = *form.SidePanel();
  ASSERT_EQ(side.FdevCount(), 2);
  ASSERT_TRUE(PumpUntil([&] { return side.Row(1)->gConnectTF() && side.Row(2)->gConnectTF(); }));

  {
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    ClickRowButton(*side.Row(1), DA_DELETE);
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_EQ(ok.texts[0], QStringLiteral("Вы действительно хотите удалить прибор?"));
  }
  // The freed row goes with the next turn of the event loop; the window goes on.
  TurnFor(50);
  ASSERT_EQ(form.Workspace()->FcountOfAllDevice(), 1);
  ASSERT_EQ(side.FdevCount(), 1);
  EXPECT_EQ(side.RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №2222222"));

  // A second delete through the same path: the row of the renumbered device.
  {
    journey::TBoxAnswerer ok(QMessageBox::Ok);
    ClickRowButton(*side.RowAt(0), DA_DELETE);
  }
  TurnFor(50);
  EXPECT_EQ(form.Workspace()->FcountOfAllDevice(), 0);

  // A new screen by the toolbar, then the close: the session is saved.
  journey::Click(*form.MainToolBar()->btnAddScreen);
  CloseWindow();
  sf::TSettingsFile saved;
  ASSERT_TRUE(ReadNewest(saved));
  EXPECT_TRUE(saved.devices.empty());
  const int32_t screens = saved.view.view_screen_count;
  EXPECT_EQ(screens, 4);
}

}  // namespace
