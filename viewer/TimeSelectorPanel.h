#pragma once
// A compact hours / minutes / seconds wheel: an up arrow, the value and a down arrow per
// column; clicks step the values round.
#include <array>
#include <cstdint>

#include "helpers/TimeStamps.h"  // Tarch_time
#include "widgets/Widget_panel.h"

struct TTimePanelColorMap {
  TColor common_color;
  TColor active_value;
  TColor main_lines;
  TColor controls_color;
  TColor active_control;
  TColor controls_line;
  TColor active_lines;
};

class TTimeSelector : public TFocus_panel {
 public:
  static constexpr int kWidth = 130;
  static constexpr int kHeight = 90;

  TTimeSelector(QWidget* owner, const Tarch_time& start);
  // `date_time`: days since 1899-12-30.
  TTimeSelector(QWidget* owner, double date_time);

  // Seconds since midnight of the three values.
  int gTime() const { return FHours * 3600 + FMinutes * 60 + FSec; }
  int Hours() const { return FHours; }
  int Minutes() const { return FMinutes; }
  int Seconds() const { return FSec; }
  const TTimePanelColorMap& ColorMap() const { return FCMap; }

  // A left click at a point: band 0 steps up, band 2 steps down, band 1 toggles 0 / middle.
  void ClickAt(int x, int y);
  // The mouse over a point (lights the column and the arrow under it).
  void HoverAt(int x, int y);
  int ActiveColumn() const { return Active_part_H; }
  int ActiveBand() const { return Active_part_V; }
  static CanvasRect ValueCell(int column);

 protected:
  void PaintContent() override;
  void MouseDown(TMouseButton button, int x, int y) override;
  void MouseMove(int x, int y, bool held) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetSecondOfDay(int64_t second);
  int16_t& Value(int column);

  int16_t FHours = 0;
  int16_t FMinutes = 0;
  int16_t FSec = 0;
  int Active_part_H = -1;
  int Active_part_V = -1;
  static constexpr std::array<int16_t, 3> FCycleSize{23, 59, 59};
  TTimePanelColorMap FCMap;
};
