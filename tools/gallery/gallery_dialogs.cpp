// The pane settings dialog, its parts and the small controls, in their main states.
#include <QPainter>
#include <QPolygon>

#include "platform/DateTime.h"
#include "tools/gallery/Gallery.h"
#include "widgets/CalendarPanel.h"
#include "widgets/ChildSettingsDlg.h"
#include "widgets/ProgressPanel.h"
#include "widgets/RadioButtons.h"
#include "widgets/SelectTextPanel.h"
#include "widgets/SmallControls.h"
#include "widgets/TimeIntervalPanel.h"
#include "widgets/TrendSettDlg.h"

namespace gallery {

namespace {

// Arrows standing in for the workspace's pictures 13 … 16 (up and down, disabled and normal).
TImageList MoveArrows() {
  // The list gets 17 entries so that indices 13…16 exist; indices 0…12 stay null images.
  TImageList list(17, QImage());
  for (int i = 13; i <= 16; ++i) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Even indices (14, 16) are drawn blue and odd ones (13, 15) grey; 13 and 14 point up, 15 and
    // 16 point down.
    const bool enabled = i % 2 == 0;
    p.setBrush(enabled ? QColor(0x29, 0x80, 0xB9) : QColor(0x7F, 0x8C, 0x8D));
    p.setPen(QPen(Qt::white, 1.5));
    const bool up = i <= 14;
    // Both arrows fill the 32 × 32 box: the up arrow has its tip at (16, 3) and its shaft ending
    // at y = 29, and the down arrow mirrors it with its tip at (16, 29).
    const QPolygon arrow = up ? QPolygon({QPoint(16, 3), QPoint(29, 17), QPoint(21, 17),
                                          QPoint(21, 29), QPoint(11, 29), QPoint(11, 17),
                                          QPoint(3, 17)})
                              : QPolygon({QPoint(16, 29), QPoint(29, 15), QPoint(21, 15),
                                          QPoint(21, 3), QPoint(11, 3), QPoint(11, 15),
                                          QPoint(3, 15)});
    p.drawPolygon(arrow);
    list[static_cast<std::size_t>(i)] = img;
  }
  return list;
}

// Converts a civil date and time, with the last field 0, to Unix seconds through the platform
// calendar.
int64_t At(int y, int mo, int d, int h, int mi, int s) {
  return platform::UnixFromCivil(platform::CivilTime{y, mo, d, h, mi, s, 0});
}

// Five names, each ending in '|'; the fifth is long enough to test how the dialog copes with a
// long name.
const QString kNames = QStringLiteral(
    "Температура котла|Давление пара на выходе|Расход воды|Уровень в барабане|"
    "Температура дымовых газов на выходе из котла|");
// Five sources in the "dev;type;channel;…" form separated by '|': three on logger 1 and two on
// logger 2.
const QString kSource =
    QStringLiteral("1;0;0;0;2|1;0;1;2;1|1;0;2;4;3|2;0;0;5;2|2;0;3;-1;2|");

// A plain surface for controls that live inside other panels.
class Board : public TWidget_panel {
 public:
  // A parentless panel of a given colour and size that hosts child controls, so they can be saved
  // together on a real background.
  Board(int w, int h, TColor color) : TWidget_panel(nullptr) {
    gColor = color;
    resize(w, h);
  }
};

}  // namespace

void RenderDialogs(Output& out) {
  const TImageList arrows = MoveArrows();
  {
    TChildSettingsDlg dlg(nullptr, arrows, CH_DC_BOTTOM, kNames,
                          TChildPanelSettings{QStringLiteral("Котельная, котёл №1"), kSource});
    // Row 1 is made current first; the cell in row 1, column 2 is then selected, and a second
    // picture shows the dialog after that selection.
    dlg.Table().set_gCur_index(1);
    out.Save(dlg, QStringLiteral("dlg_child_settings"), true);
    dlg.Table().SelectCell(1, 2);
    out.Save(dlg, QStringLiteral("dlg_child_settings_picker"), true);
  }
  {
    // Empty names and empty settings show the dialog with nothing filled in.
    TChildSettingsDlg dlg(nullptr, arrows, CH_DC_RIGHT, QString(),
                          TChildPanelSettings{QString(), QString()});
    out.Save(dlg, QStringLiteral("dlg_child_settings_empty"), true);
  }
  {
    TColorLineSett sett{TColorMap().GetColorByIndex(2), 3, true};
    TTrendSettDlg picker(nullptr, sett, CanvasPoint{0, 0});
    out.Save(picker, QStringLiteral("dlg_trend_sett"), true);
    picker.LeftUp(15, 15);  // the colour view
    out.Save(picker, QStringLiteral("dlg_trend_sett_colors"), true);
    TColorLineSett low_sett{TColorMap().GetColorByIndex(10), 2, false};
    TTrendSettDlg low(nullptr, low_sett, CanvasPoint{0, 0});
    // The second picker is shrunk to 240 × 120 to show the dialog at a low height.
    low.resize(240, 120);
    out.Save(low, QStringLiteral("dlg_trend_sett_low"), true);
  }
  {
    TRadioButtonPanel group(nullptr, 0, QStringLiteral("Автоматически|Без загрузки|Спросить"),
                            QStringLiteral("Загрузка настроек при запуске"));
    group.resize(300, 150);
    out.Save(group, QStringLiteral("dlg_radio_group"), true);
  }
  {
    Board host(480, 100, ThemeColors[4]);
    // The first interval runs from 1 March 08:00 to 9 March 17:30:15 and spans eight days; the
    // second stays within 9 March, 06:00 to 14:45. The int32_t casts hold these 2024 times.
    TTime_interval_panel days(&host, TTime_Interval{int32_t(At(2024, 3, 1, 8, 0, 0)),
                                                    int32_t(At(2024, 3, 9, 17, 30, 15))});
    out.Save(days, QStringLiteral("dlg_time_interval_days"), true);
    TTime_interval_panel one(&host, TTime_Interval{int32_t(At(2024, 3, 9, 6, 0, 0)),
                                                   int32_t(At(2024, 3, 9, 14, 45, 0))});
    out.Save(one, QStringLiteral("dlg_time_interval_one_day"), true);
  }
  {
    // The calendar opens on 9 March 2024 at midnight.
    TCalendar_panel cal(nullptr, platform::UnixToDateTime(At(2024, 3, 9, 0, 0, 0)));
    out.Save(cal, QStringLiteral("dlg_calendar"), true);
  }
  {
    Board host(320, 55, ThemeColors[4]);
    TProgressPanel progress(&host);
    progress.resize(320, 55);
    progress.set_gCaption(QStringLiteral("Экспорт архива в CSV"));
    // The progress bar is 300 pixels wide inside the 320-pixel host; it is saved at 64 and again
    // at 0 with a different caption.
    progress.set_gProgressWidth(300);
    progress.set_gProgress(64);
    out.Save(progress, QStringLiteral("dlg_progress"), true);
    progress.set_gProgress(0);
    progress.set_gCaption(QStringLiteral("Загрузка журнала событий"));
    out.Save(progress, QStringLiteral("dlg_progress_zero"), true);
  }
  {
    Board host(260, 160, ThemeColors[0]);
    // Seven speeds separated by ';', with a trailing ';'; index 6 is then chosen.
    TSelectTextPanel speed(&host, QStringLiteral("2400;4800;9600;19200;38400;57600;115200;"),
                           QStringLiteral("Скорость обмена"), 2);
    speed.setGeometry(10, 10, 160, 50);
    speed.set_gIndex(6);
    speed.show();
    TSelectTextPanel port(&host, QStringLiteral("COM1;COM2;COM3;"), QString(), 1);
    port.setGeometry(180, 10, 70, 30);
    port.show();
    out.Save(host, QStringLiteral("dlg_select_text"), true);
    // The second picture has the list open, with grid item 2 made current.
    speed.OpenList();
    speed.List()->Grid().gCur_id = 2;
    out.Save(host, QStringLiteral("dlg_select_text_list"), true);
  }
  {
    Board host(340, 80, ThemeColors[4]);
    TBaseEdit edit(&host);
    edit.setGeometry(5, 5, 200, 30);
    edit.setText(QStringLiteral("192.168.0.15"));
    TBaseButton button(&host, QStringLiteral("Подключить"));
    button.setGeometry(210, 5, 125, 30);
    TTimeEdit time(&host);
    time.move(5, 45);
    // The time field and the date field show the same moment, 1700000001 seconds.
    time.SetTimeValue(platform::UnixToDateTime(1700000001));
    TEditButton date(&host);
    date.move(110, 45);
    date.SetDate_value(platform::UnixToDateTime(1700000001));
    // All four children are shown explicitly before the host is saved.
    for (QWidget* w : std::initializer_list<QWidget*>{&edit, &button, &time, &date}) w->show();
    out.Save(host, QStringLiteral("dlg_edits_buttons"), true);
  }
}

}  // namespace gallery
