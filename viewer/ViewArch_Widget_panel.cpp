/*
 * Holds the viewer's painted base panel, which fills its whole area before PaintArch draws on it.
 * It also holds a label geometry holder that keeps both separate fields and a rectangle, and text
 * helpers for times, channel fields and values.
 */
#include "viewer/ViewArch_Widget_panel.h"

#include <cstring>

#include "platform/DateTime.h"
#include "helpers/DeviceText.h"
#include "helpers/TimeStamps.h"
#include "helpers/ValueFormat.h"
#include "viewer/ViewerGeometry.h"

TArchView_Widget_panel::TArchView_Widget_panel(QWidget* owner) : TWidget_panel(owner) {
  content_fills_panel_ = true;
}

void TArchView_Widget_panel::PaintContent() {
  Canvas& c = canvas();
  c.SetBrush(gColor);
  c.FillRect({0, 0, width(), height()});
  PaintArch();
}

TCustomLabelBase::TCustomLabelBase() : FTextAttr(std::make_unique<TTextAttr>()) {}

// GetLabelRect rebuilds the rectangle from the separate fields, so all of them are set here.
void TCustomLabelBase::set_gLabelRect(const CanvasRect& r) {
  FLabelRect = r;
  FLabelLeft = r.Left;
  FLabelTop = r.Top;
  FLabelWidth = r.Width();
  FLabelHeight = r.Height();
}

CanvasRect TCustomLabelBase::GetLabelRect() const {
  return CanvasRect::FromSize(FLabelLeft, FLabelTop, FLabelWidth, FLabelHeight);
}

QString ArchTimeText(const Tarch_time& t, const char* pattern) {
  return QString::fromStdString(
      platform::FormatCivil(pattern, platform::CivilFromUnix(t.sec_t, t.msec_t)));
}

QString ChannelField(const char* field) {
  // strnlen stops at 24 bytes, so a field that fills all 24 without a terminator is still read
  // within bounds.
  return QString::fromStdString(
      DecodeDeviceTextUtf8(reinterpret_cast<const uint8_t*>(field), strnlen(field, 24)));
}

QString ValueText(double v, int decimals, int width) {
  // A cell without a value shows dashes before any number formatting is attempted.
  if (viewer::IsNoValue(v)) return QStringLiteral("----");
  return QString::fromStdString(FormatChannelValue(decimals, width, v));
}
