#pragma once
// Shared pieces of the archive viewer's panels: the painted base that fills its area before the
// subclass draws, the line map, the label geometry holder and the time texts.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "archive_db/DB_var.h"
#include "archive_db/arch_db_query_exec.h"
#include "widgets/TrendSettDlg.h"
#include "widgets/Widget_panel.h"

using platform::gui::CanvasRect;

// Line colour, width and visibility of each chart line (eight cache columns and one spare).
struct TLineMap {
  TColorLineSett map[9];
};

class TArchView_Widget_panel : public TWidget_panel {
 public:
  explicit TArchView_Widget_panel(QWidget* owner);

 protected:
  // Fills the whole client area with the panel colour, then the subclass draws.
  void PaintContent() override;
  virtual void PaintArch() {}
};

// Geometry and text attributes of one label box (chart time labels, print layout).
class TCustomLabelBase {
 public:
  TCustomLabelBase();
  TTextAttr& TextAttr() { return *FTextAttr; }
  void set_gFontSize(int v) { FTextAttr->gFont_size = v; }
  void set_gFontColor(TColor c) { FTextAttr->gFont_color = c; }
  void set_gAutoSizeOn(bool v) { FTextAttr->gFont_auto_size = v; }
  void set_gFontBrush(TColor c) { FTextAttr->gFont_brush = c; }
  int gFontSize() const { return FTextAttr->gFont_size; }
  void set_gLabelRect(const CanvasRect& r);
  void set_gLabelLeft(int v) { FLabelLeft = v; Sync(); }
  void set_gLabelTop(int v) { FLabelTop = v; Sync(); }
  void set_gLabelHeight(int v) { FLabelHeight = v; Sync(); }
  void set_gLabelWidth(int v) { FLabelWidth = v; Sync(); }
  int gLabelLeft() const { return FLabelLeft; }
  int gLabelTop() const { return FLabelTop; }
  int gLabelHeight() const { return FLabelHeight; }
  int gLabelWidth() const { return FLabelWidth; }
  CanvasRect GetLabelRect() const;

 private:
  void Sync() { FLabelRect = GetLabelRect(); }
  std::unique_ptr<TTextAttr> FTextAttr;
  CanvasRect FLabelRect;
  int FLabelLeft = 0, FLabelTop = 0, FLabelHeight = 0, FLabelWidth = 0;
};

// TextToCanvas in the surface's current font size (the text object otherwise applies its own).
inline void TextIn(TTextOut& t, const QString& text, const CanvasRect& r, TVertAlignment v, THorAlignment h) {
  if (!t.AutoFontSizeOn) t.set_gFontSize(t.gFontSize());
  t.TextToCanvas(text, r, v, h);
}

// Logger time texts (no zone conversion): "dd.mm.yy", "hh:mm:ss", "dd.mm.yy hh:mm:ss", ...
QString ArchTimeText(const Tarch_time& t, const char* pattern);
// A channel's name or unit field (first 24 bytes) as text.
QString ChannelField(const char* field);
// The value text of the table and the cursor readout: "----" for a cell without value.
QString ValueText(double v, int decimals, int width);
