/*
 * Tests the device list panel: rows stacked under the add button, expansion moving the rows below,
 * the row buttons reporting through FDevAction, and setters that find rows by device id. The
 * fixture records each FDevAction call as an (id, state, action) tuple, so whole sequences can be
 * compared at once. AddThree adds ids 1–3 with serials 1000001–1000003 over TCP; the third
 * argument is false only for id 2, which therefore behaves as disconnected.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "workspace/DataPanel.h"

namespace {

using Action = std::tuple<int, bool, int>;

class DataPanelTest : public ::testing::Test {
 protected:
  TDataPanel panel_{nullptr};
  std::vector<Action> actions_;
  void SetUp() override {
    panel_.resize(220, 600);
    panel_.FDevAction = [this](int id, bool state, TDevAction a) {
      actions_.emplace_back(id, state, a);
    };
  }
  void AddThree() {
    for (int id = 1; id <= 3; ++id)
      ASSERT_TRUE(panel_.AddDeviceToList(QString::number(1000000 + id), id, id != 2,
                                         R_KORVWORKER_TCP));
  }
};

// Collapsed rows are 40 high. Expanding a row makes it 290 high, which pushes the next row down by
// 250, and collapsing puts it back.
TEST_F(DataPanelTest, RowsStackUnderTheAddButtonAndExpandingMovesTheNextOnes) {
  AddThree();
  EXPECT_EQ(panel_.RowAt(0)->geometry().top(), TDataPanel::kAddHeight);
  EXPECT_EQ(panel_.RowAt(1)->geometry().top(), TDataPanel::kAddHeight + 40);
  const int third = panel_.RowAt(2)->geometry().top();
  panel_.RowAt(1)->SetExpand(true);
  EXPECT_EQ(panel_.RowAt(1)->height(), 290);
  EXPECT_EQ(panel_.RowAt(2)->geometry().top(), third + 250);
  panel_.RowAt(1)->SetExpand(false);
  EXPECT_EQ(panel_.RowAt(2)->geometry().top(), third);
  EXPECT_EQ(panel_.RowAt(0)->DevButton().gCaption, QStringLiteral("Прибор №1000001"));
}

TEST_F(DataPanelTest, OnlyDevicesTheWorkspaceAddedGetARow) {
  // Ids 0 and -1 are refused, and a second row for id 1 is refused too, so one row remains.
  EXPECT_FALSE(panel_.AddDeviceToList(QStringLiteral("1"), 0, false, R_KORVWORKER_485));
  EXPECT_FALSE(panel_.AddDeviceToList(QStringLiteral("1"), -1, false, R_KORVWORKER_485));
  EXPECT_TRUE(panel_.AddDeviceToList(QStringLiteral("1"), 1, false, R_KORVWORKER_485));
  EXPECT_FALSE(panel_.AddDeviceToList(QStringLiteral("1"), 1, false, R_KORVWORKER_485));
  EXPECT_EQ(panel_.FdevCount(), 1);
}

TEST_F(DataPanelTest, ButtonsRaiseTheirActionsWithTheInverseStates) {
  AddThree();
  TDeviceControlPanel& row = *panel_.Row(1);
  row.SetExpand(true);
  row.SetReadingState(true);
  EXPECT_EQ(row.Button(DA_CONNECT).gCaption, QStringLiteral("Отключить"));
  EXPECT_EQ(row.Button(DA_READING).gCaption, QStringLiteral("Отключить опрос"));
  // Presses each button from DA_CONNECT to DA_RECONNECT 10 pixels inside its rectangle. Connect
  // and reading report false because the device is connected and polling, while the other four
  // report true, with action values 0 to 5.
  for (int a = DA_CONNECT; a <= DA_RECONNECT; ++a) {
    const CanvasRect& r = row.Button(static_cast<TDevAction>(a)).gRect;
    row.PressAt(r.Left + 10, r.Top + 10);
  }
  EXPECT_EQ(actions_, (std::vector<Action>{{1, false, 0}, {1, false, 1}, {1, true, 2},
                                           {1, true, 3}, {1, true, 4}, {1, true, 5}}));
}

TEST_F(DataPanelTest, DisconnectedDeviceIgnoresPollingArchiveAndJournal) {
  AddThree();
  TDeviceControlPanel& row = *panel_.Row(2);
  row.SetExpand(true);
  // On a disconnected device these buttons are disabled, and presses on them raise nothing.
  for (TDevAction a : {DA_READING, DA_ARCHIVE, DA_JOURNAL}) {
    EXPECT_FALSE(row.Button(a).gEnabled);
    row.Press(a);
  }
  EXPECT_TRUE(actions_.empty());
  row.Press(DA_CONNECT);
  EXPECT_EQ(actions_, (std::vector<Action>{{2, true, 0}}));
  EXPECT_EQ(row.Button(DA_CONNECT).gCaption, QStringLiteral("Подключить"));
}

TEST_F(DataPanelTest, DeleteAsksAndCancelRaisesNothing) {
  AddThree();
  TDeviceControlPanel& row = *panel_.Row(3);
  row.SetExpand(true);
  bool answer = false;
  int asked = 0;
  // ConfirmDelete is asked on every press; only a true answer raises action 6 with state true.
  row.ConfirmDelete = [&] {
    ++asked;
    return answer;
  };
  row.Press(DA_DELETE);
  EXPECT_TRUE(actions_.empty());
  answer = true;
  row.Press(DA_DELETE);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(actions_, (std::vector<Action>{{3, true, 6}}));
  EXPECT_FALSE(row.Button(DA_DELETE).gActive());
}

TEST_F(DataPanelTest, StateSettersFindRowsByIdAndIgnoreUnknownIds) {
  AddThree();
  panel_.SetReadingState(1, true);
  EXPECT_TRUE(panel_.GetReadingState(1));
  EXPECT_TRUE(panel_.Row(1)->DevButton().gSubState());
  panel_.SetResReadingState(3, true);
  EXPECT_TRUE(panel_.GetResReadingState(3));
  // Id 9 has no row, so the call is ignored.
  panel_.SetConnectionState(9, true);
  panel_.UpdateDevSerial(2, QStringLiteral("7777777"));
  EXPECT_EQ(panel_.Row(2)->DevButton().gCaption, QStringLiteral("Прибор №7777777"));
  panel_.UpdateDevSerial(2, QString());  // an empty serial keeps the old one
  EXPECT_EQ(panel_.Row(2)->FSerial_num, QStringLiteral("7777777"));
  // Removing a device numbers the later rows down as the workspace does.
  EXPECT_TRUE(panel_.RemoveDevice(2));
  EXPECT_EQ(panel_.FdevCount(), 2);
  EXPECT_EQ(panel_.RowAt(1)->FId, 2);
  EXPECT_EQ(panel_.RowAt(1)->geometry().top(), TDataPanel::kAddHeight + 40);
}

}  // namespace
