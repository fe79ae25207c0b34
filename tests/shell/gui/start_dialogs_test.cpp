// The start parameters dialog and the start-up choice dialog: layout, texts, painted
// background, the dialog's own copy of the settings and the events of their buttons.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "shell/StartDialogs.h"
#include "widgets/ColorCollections.h"

namespace {

// Child geometry is measured in a 450x350 dialog. The caption spans the width less 5 px on each
// side (5+440+5=450). Apply sits 5 px from the right and bottom edges (345+100+5=450,
// 315+30+5=350), and Cancel sits 5 px to its left.
TEST(StartSettingsDlg, LayoutTextsAndBackground) {
  QWidget window;
  window.resize(951, 582);
  // The starting settings {CLEAR_CFG, CFG_MANUAL} are what regime button 1 and save button 1 being
  // checked must reflect.
  TStartSettingsDlg dlg(&window, {CLEAR_CFG, CFG_MANUAL});
  dlg.SetCaption(QStringLiteral("Параметры запуска"));
  dlg.setGeometry(100, 100, 450, 350);
  window.show();
  EXPECT_EQ(dlg.CaptionLabel()->geometry(), QRect(5, 5, 440, 40));
  EXPECT_EQ(dlg.CaptionLabel()->text(), QStringLiteral("Параметры запуска"));
  EXPECT_EQ(dlg.ApplyButton()->geometry(), QRect(345, 315, 100, 30));
  EXPECT_EQ(dlg.CancelButton()->geometry(), QRect(240, 315, 100, 30));
  EXPECT_EQ(dlg.ApplyButton()->text(), QStringLiteral("Применить"));
  EXPECT_TRUE(dlg.ApplyButton()->isDefault());
  EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(dlg.RegimeGroup()->geometry(), QRect(5, 45, 380, 160));
  EXPECT_EQ(dlg.SaveGroup()->geometry(), QRect(5, 215, 320, 105));
  EXPECT_EQ(dlg.RegimeGroup()->title(), QStringLiteral("Сценарий загрузки"));
  EXPECT_EQ(dlg.RegimeButton(2)->text(), QStringLiteral("Выбор варианта загрузки при старте"));
  EXPECT_EQ(dlg.SaveButton(0)->text(), QStringLiteral("Автосохранение настроек"));
  EXPECT_TRUE(dlg.RegimeButton(1)->isChecked());
  EXPECT_TRUE(dlg.SaveButton(1)->isChecked());
  // grab() paints the dialog offscreen. The corner pixel and (440,200), which lies right of the
  // regime group (5..385), must both show the first theme colour. This shows the background covers
  // the dialog's whole area.
  const QImage picture = dlg.grab().toImage();
  EXPECT_EQ(picture.pixelColor(2, 2), platform::gui::ToQColor(ThemeColors[0]));
  EXPECT_EQ(picture.pixelColor(440, 200), platform::gui::ToQColor(ThemeColors[0]));
}

// The radio buttons work on the dialog's own copy of the settings. Nothing reaches FonApply until
// Apply is pressed, and Cancel raises only FonClosePanel.
TEST(StartSettingsDlg, ChoicesReachTheOwnerOnlyThroughApply) {
  QWidget window;
  TStartSettingsDlg dlg(&window, {DEFAULT_CFG, CFG_AUTO});
  dlg.setGeometry(100, 100, 450, 350);
  window.show();
  int applied = 0, closed = 0;
  TAppStartSett got{};
  dlg.FonApply = [&](TBaseSettingsDlg* d) {
    ++applied;
    // gStartSett is read inside the callback, so got holds the choices as they stood when Apply
    // was pressed.
    got = static_cast<TStartSettingsDlg*>(d)->gStartSett();
  };
  dlg.FonClosePanel = [&](TBaseSettingsDlg*) { ++closed; };
  dlg.RegimeButton(2)->click();
  dlg.SaveButton(1)->click();
  EXPECT_EQ(applied, 0);
  dlg.CancelButton()->click();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(applied, 0);
  dlg.ApplyButton()->click();
  ASSERT_EQ(applied, 1);
  EXPECT_EQ(got.start_regime, ASK_FOR_CFG);
  EXPECT_EQ(got.config_save, CFG_MANUAL);
  // After set_gApplyEnabled(false), a further Apply click must not reach FonApply, so the count
  // stays at one.
  dlg.set_gApplyEnabled(false);
  dlg.ApplyButton()->click();
  EXPECT_EQ(applied, 1);
}

// Buttons stack under the 30 px caption, 30 px each. Button i starts at 35 + 30*i (35, 65, 95), so
// the last ends at 125 and leaves a 5 px strip of the 130 px dialog. The pixel at y 128 checks the
// background colour in that strip.
TEST(SelectStartCGFDlg, ThreeButtonsReportTheirIndex) {
  QWidget window;
  TSelectStartCGFDlg dlg(&window);
  dlg.setGeometry(100, 100, 320, 130);
  window.show();
  EXPECT_EQ(dlg.CaptionLabel()->text(), QStringLiteral("Выбор конфигурации для запуска"));
  EXPECT_EQ(dlg.CaptionLabel()->geometry(), QRect(5, 5, 310, 30));
  const QString texts[3] = {QStringLiteral("Запуск текущей конфигурации"),
                            QStringLiteral("Запуск пустой конфигурации"),
                            QStringLiteral("Выбор файла конфигурации")};
  std::vector<int> pressed;
  dlg.FSelectWay = [&](TSelectStartCGFDlg*, int index) { pressed.push_back(index); };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg.Button(i)->geometry(), QRect(5, 35 + 30 * i, 310, 30));
    EXPECT_EQ(dlg.Button(i)->text(), texts[i]);
    EXPECT_EQ(dlg.Button(i)->font().pointSize(), 12);
  }
  // Clicking out of order shows that FSelectWay gets the index of the clicked button, not a
  // running count.
  dlg.Button(2)->click();
  dlg.Button(0)->click();
  EXPECT_EQ(pressed, (std::vector<int>{2, 0}));
  EXPECT_EQ(dlg.grab().toImage().pixelColor(2, 128), platform::gui::ToQColor(ThemeColors[0]));
}

}  // namespace
