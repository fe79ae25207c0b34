/*
 * Prints the trend pages from the print cache, either to the default printer or, when there is
 * none, to a PDF. It also provides the print panel: a first-page preview, the time range and line
 * settings, and a layout dialog. PrintPages draws page after page with DrawTrendPage, passing each
 * page's next_row and last_ms on to the next. Drawing consumes the cache, whose Source pulls more
 * through onQueryNext, so each redraw or print first calls onQueryNew to restart it. Child dialogs
 * set FControlLock, which blocks the panel's mouse and Escape handling until they close.
 */
#include "viewer/PrintDlgPanel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>

#include "platform/gui/Fonts.h"
#include "logging/logger_unit.h"

using platform::gui::kBlack;
using platform::gui::kWhite;
using namespace viewer;

namespace {
constexpr std::string_view kPrintDlgPanelUnit = "PrintDlgPanel";
// Index i matches the i-th item of the scale selector in TPrintModelDlg; Recount reads it with the
// index clamped to 0..6.
constexpr int kScales[] = {-10, -5, -2, 1, 2, 5, 10};

// Hidden buttons are not painted.
void PaintBtn(Canvas& c, const TDT_btn& b, int radius) {
  if (b.gVisible) b.Paint(c, radius);
}
}  // namespace

// --- Print job --------------------------------------------------------------------------------

int EstimatePages(int64_t rows, const TModelSett& sett) {
  // Rows per page are measured on kPageWidth with the chosen scale and legend.
  const int per = RowsPerPage(kPageWidth, sett.scale, sett.legent);
  // Ceiling division with a minimum of 1. With per = 100, 250 rows give 3 pages and 0 rows give 1.
  return static_cast<int>(std::max<int64_t>((rows + per - 1) / per, 1));
}

TPrintJobResult PrintPages(QPagedPaintDevice& device, const TPrintContext& ctx, TPrintSource& src, bool all,
                           const std::function<bool(int)>& progress) {
  // r.pages counts trend pages only; a separate legend page is not included.
  TPrintJobResult r;
  QPainter p;
  if (!p.begin(&device)) {
    r.error = QStringLiteral("Не удалось начать печать: принтер недоступен");
    LogError(kPrintDlgPanelUnit, "PrintPages", "the print device could not be started");
    return r;
  }
  Canvas c(&p);
  const int dw = device.width(), dh = device.height();
  int row = 0;
  int64_t prev_ms = -1;
  for (;;) {
    // The logical page is set again for every page, using the device size read once before the
    // loop.
    SetLogicalPage(p, dw, dh);
    const TPageResult page = DrawTrendPage(c, ctx, src, row, prev_ms);
    ++r.pages;
    // A single-page print stops after the first page. next_row < 0 means the cache has no rows
    // left.
    if (!all || page.next_row < 0) break;
    // The callback gets the number of the page about to be drawn. A false return cancels, and then
    // no legend page follows either.
    if (progress && !progress(r.pages + 1)) {
      r.cancelled = true;
      break;
    }
    // A failed newPage ends the loop with an error, which also skips the legend page.
    if (!device.newPage()) {
      r.error = QStringLiteral("Ошибка принтера при переходе на новую страницу");
      break;
    }
    row = page.next_row;
    prev_ms = page.last_ms;
  }
  // The legend page also follows a single-page print, since `all` is not checked here.
  if (r.error.isEmpty() && !r.cancelled && ctx.sett.legent == lg_Page) {
    if (device.newPage()) {
      SetLogicalPage(p, dw, dh);
      DrawLegendPage(c, ctx);
    } else {
      r.error = QStringLiteral("Ошибка принтера при переходе на новую страницу");
    }
  }
  // The canvas lets go of the painter before the painter ends.
  c.Detach();
  // A failing end is reported only when no earlier error was recorded.
  if (!p.end() && r.error.isEmpty()) r.error = QStringLiteral("Ошибка принтера при завершении печати");
  r.ok = r.error.isEmpty();
  return r;
}

TPrintJobResult PrintToPdf(const QString& path, const TPrintContext& ctx, TPrintSource& src, bool all,
                           const std::function<bool(int)>& progress) {
  // Prints at 600 dpi on A4 landscape with no margins.
  QPdfWriter pdf(path);
  pdf.setResolution(600);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
  pdf.setTitle(QStringLiteral("Korvalis archive"));
  TPrintJobResult r = PrintPages(pdf, ctx, src, all, progress);
  if (r.ok) {
    // QPdfWriter writes on destruction; a file that cannot be created shows only here.
  }
  return r;
}

// --- TPreviewPanel ----------------------------------------------------------------------------

TPreviewPanel::TPreviewPanel(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[9];
  content_fills_panel_ = true;
}

void TPreviewPanel::PaintContent() {
  Canvas& c = canvas();
  c.SetBrush(gColor);
  c.FillRect({0, 0, width(), height()});
  // The page image is stretched to the panel; without one, only the background colour shows.
  if (gBitmap != nullptr && !gBitmap->isNull()) c.StretchDraw({0, 0, width(), height()}, *gBitmap);
}

// --- TPrintModelDlg ---------------------------------------------------------------------------

TPrintModelDlg::TPrintModelDlg(QWidget* owner, const TModelSett& sett, int page_width)
    : TArchView_Widget_panel(owner),
      FModel_sett(sett),
      FBmpWidth(page_width),
      FCancelBtn({0, 0, 0, 0}),
      FApplyBtn({0, 0, 0, 0}) {
  gColor = ThemeColors[0];
  setGeometry(100, 100, 500, 400);
  // Each selector has a fixed 490 x 35 place, and any change of its index recomputes the settings.
  auto make = [this](const QString& items, int y, int index) {
    auto* m = new TMultiButtonPanel(this, items);
    m->gAutoSize = false;
    m->setGeometry(5, y, 490, 35);
    m->Arrange();
    m->set_gItemIndex(index);
    m->onChangeIndex = [this](TMultiButtonPanel*) { Recount(); };
    return m;
  };
  // Index 3 is kept when sett.scale matches no entry of kScales.
  int si = 3;
  for (int i = 0; i < 7; ++i)
    if (kScales[i] == sett.scale) si = i;
  FScaleSelect = make(QStringLiteral("10%;20%;50%;100%;200%;500%;1000%;"), 30, si);
  // The legend, time format and grid enum values are used directly as selector indices.
  FLegendSelect = make(QStringLiteral("нет;снизу;слева;отдельно"), 125, sett.legent);
  FTimeSelect = make(QStringLiteral("hh:mm:ss;hh:mm:ss.msec;dd.mm hh:mm:ss"), 200, sett.time_format);
  FGrigSelect = make(QStringLiteral("тонкие;нормальные;толстые;"), 275, sett.grid_line);
  FCancelBtn.gRect = CanvasRect::FromSize(500 - 230, 400 - 35, 100, 30);
  FCancelBtn.gCaption = QStringLiteral("Отмена");
  FCancelBtn.set_gColorStyle(cmBlue);
  FApplyBtn.gRect = CanvasRect::FromSize(500 - 120, 400 - 35, 110, 30);
  FApplyBtn.gCaption = QStringLiteral("Применить");
  FApplyBtn.set_gColorStyle(cmBlue);
  setFocusPolicy(Qt::StrongFocus);
  Recount();
}

TPrintModelDlg::~TPrintModelDlg() = default;

void TPrintModelDlg::Recount() {
  // Out-of-range indices are clamped to the edge entries; FRecCount is what PaintArch shows as
  // records per page.
  FModel_sett.scale = kScales[std::clamp(FScaleSelect->gItemIndex(), 0, 6)];
  FModel_sett.legent = static_cast<TLegendType>(std::clamp(FLegendSelect->gItemIndex(), 0, 3));
  FModel_sett.time_format = static_cast<TTimeLabelFormat>(std::clamp(FTimeSelect->gItemIndex(), 0, 2));
  FModel_sett.grid_line = static_cast<TGridLineType>(std::clamp(FGrigSelect->gItemIndex(), 0, 2));
  FRecCount = RowsPerPage(FBmpWidth, FModel_sett.scale, FModel_sett.legent);
  update();
}

void TPrintModelDlg::Apply() {
  // Recount runs again so the settings match the selectors even if no change event came.
  Recount();
  if (onApplySett) onApplySett(FModel_sett);
}

void TPrintModelDlg::PaintArch() {
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  c.SetPen(ThemeColors[9], 1);
  c.SetBrushClear();
  c.Rectangle({0, 0, width(), height()});
  c.SetFont(platform::gui::kTahomaFamily, 12, ThemeColors[9]);
  t.AutoFontSizeOn = false;
  TextIn(t, QStringLiteral("Масштаб графика:"), {5, 2, 495, 28}, taVerticalCenter, taLeftJustify);
  TextIn(t, QStringLiteral("Кол-во записей: ") + QString::number(FRecCount) + QStringLiteral(" на странице"),
                 {5, 66, 495, 92}, taVerticalCenter, taLeftJustify);
  TextIn(t, QStringLiteral("Позиция легенды:"), {5, 97, 495, 123}, taVerticalCenter, taLeftJustify);
  TextIn(t, QStringLiteral("Формат времени:"), {5, 172, 495, 198}, taVerticalCenter, taLeftJustify);
  TextIn(t, QStringLiteral("Линии сетки графика:"), {5, 247, 495, 273}, taVerticalCenter, taLeftJustify);
  c.SetPen(ThemeColors[9], 1);
  for (int y : {95, 170, 245}) c.Line(5, y, 495, y);
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  PaintBtn(c, FCancelBtn, 10);
  PaintBtn(c, FApplyBtn, 10);
}

// CatchCursor raises repaint when a button's hover state changes; one update covers both buttons.
void TPrintModelDlg::MouseMove(int x, int y, bool held) {
  bool repaint = false;
  FCancelBtn.CatchCursor(x, y, repaint);
  FApplyBtn.CatchCursor(x, y, repaint);
  if (repaint) update();
}

void TPrintModelDlg::MouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft) return;
  // Cancel only reports through onCloseDlg; the owner decides the closing.
  if (FApplyBtn.Hit(x, y)) Apply();
  else if (FCancelBtn.Hit(x, y) && onCloseDlg) onCloseDlg();
}

void TPrintModelDlg::keyPressEvent(QKeyEvent* event) {
  // Escape closes, Return or Enter applies, and any other key goes to the base panel.
  if (event->key() == Qt::Key_Escape && onCloseDlg) onCloseDlg();
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) Apply();
  else TArchView_Widget_panel::keyPressEvent(event);
}

// --- TPrintDlgPanel ---------------------------------------------------------------------------

TPrintDlgPanel::TPrintDlgPanel(QWidget* owner)
    : TArchView_Widget_panel(owner),
      FTimeFromBtn({0, 0, 0, 0}),
      FTimeToBtn({0, 0, 0, 0}),
      btnModelEdit({0, 0, 0, 0}),
      btnPrintOne({0, 0, 0, 0}),
      btnPrintAll({0, 0, 0, 0}),
      btnClosePrint({0, 0, 0, 0}) {
  gColor = ThemeColors[0];
  FPreviewPanel = new TPreviewPanel(this);
  btnModelEdit.gCaption = QStringLiteral("Настройка макета ...");
  btnPrintOne.gCaption = QStringLiteral("Печать страницы");
  btnPrintAll.gCaption = QStringLiteral("Печать все");
  btnClosePrint.gCaption = QStringLiteral("Закрыть");
  btnExportCsv.gCaption = QStringLiteral("Экспорт в CSV");
  btnExportCsv.set_gColorStyle(cmBlue);
  for (TDT_btn* b : {&btnModelEdit, &btnPrintOne, &btnPrintAll, &btnClosePrint, &FTimeFromBtn, &FTimeToBtn})
    b->set_gColorStyle(cmBlue);
  setFocusPolicy(Qt::StrongFocus);
  onConfirmPages = [this](int pages) {
    return QMessageBox::question(this, QStringLiteral("Печать"),
                                 QStringLiteral("Будет напечатано страниц: ") + QString::number(pages) +
                                     QStringLiteral(". Продолжить?")) == QMessageBox::Yes;
  };
  onMessage = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Печать"), text); };
  // Replacing '|' gives the filter "Файл PDF (*.pdf)". A cancelled dialog returns an empty path,
  // which makes RunPrint stop.
  onAskPdfPath = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), QString(),
                                        QStringLiteral("Файл PDF|*.pdf").replace(QLatin1Char('|'), QLatin1String(" (")) +
                                            QLatin1Char(')'));
  };
}

TPrintDlgPanel::~TPrintDlgPanel() = default;

void TPrintDlgPanel::SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision,
                                const TTime_Interval* range, TLineMap* lines, const Texec_task* task) {
  // The pointers are read at each paint, preview and print, so they must stay valid while the
  // panel is in use.
  FData_ptr = cash;
  FRevision_ptr = revision;
  FUser_Interval = range;
  FColorMap_ptr = lines;
  FExecTask_ptr = task;
}

TPrintContext TPrintDlgPanel::Context() const {
  TPrintContext ctx;
  ctx.sett = FSett;
  ctx.revision = FRevision_ptr;
  ctx.lines = FColorMap_ptr;
  ctx.serial = FSerialNum;
  // The grid colours are derived from FSett.grid_line each time a context is built.
  GridLineColors(FSett.grid_line, ctx.grid_h, ctx.grid_v);
  return ctx;
}

TPrintSource TPrintDlgPanel::Source() {
  TPrintSource s;
  // FData_ptr is read at each call, so the owner may replace the cache between pages.
  s.cash = [this] { return FData_ptr; };
  s.next = [this] {
    // More data counts only if the owner loaded some and the cache then holds at least one record.
    if (!onQueryNext || !onQueryNext()) return false;
    return FData_ptr != nullptr && FData_ptr->rec_count > 0;
  };
  return s;
}

void TPrintDlgPanel::RenderPreview() {
  const QSize size = FPreviewPanel->size();
  if (size.width() <= 0 || size.height() <= 0) return;
  FPageImage = QImage(size, QImage::Format_RGB32);
  FPageImage.fill(Qt::white);
  QPainter p(&FPageImage);
  SetLogicalPage(p, size.width(), size.height());
  Canvas c(&p);
  // The preview is the page scaled down ten times and more: thin lines must not drop out.
  p.setRenderHint(QPainter::Antialiasing, true);
  TPrintSource src = Source();
  // The preview always draws the first page (row 0) of what the cache holds now, which is why
  // callers restart the cache before calling this.
  FLastPage = DrawTrendPage(c, Context(), src, 0);
  c.Detach();
  p.end();
  // gBitmap points at the member FPageImage, which stays at the same address when the image is
  // rebuilt.
  FPreviewPanel->gBitmap = &FPageImage;
  FPreviewPanel->update();
}

void TPrintDlgPanel::ShowDataFromCash() {
  Layout();  // a panel placed while hidden has had no resize yet
  RenderPreview();
  update();
}

void TPrintDlgPanel::RedrawFromStart() {
  // Drawing a page moves the print cache on to later parts: a redraw starts it again.
  if (onQueryNew) onQueryNew();
  ShowDataFromCash();
}

void TPrintDlgPanel::DropActiveBtn() {
  // Passing -1, -1 takes the hover state off every listed button.
  bool repaint = false;
  for (TDT_btn* b : {&btnModelEdit, &btnPrintOne, &btnPrintAll, &btnClosePrint, &FTimeFromBtn, &FTimeToBtn})
    b->CatchCursor(-1, -1, repaint);
  update();
}

void TPrintDlgPanel::set_gPreviewShow(bool on) { FPreviewPanel->setVisible(on); }

void TPrintDlgPanel::ResizeHandler() {
  TArchView_Widget_panel::ResizeHandler();
  Layout();
  // The preview is only redrawn while visible with a cache, restarted so it shows page one.
  if (FData_ptr != nullptr && isVisible()) {
    if (onQueryNew) onQueryNew();
    RenderPreview();
  }
}

void TPrintDlgPanel::Layout() {
  const int W = width(), H = height();
  // The controls sit in a fixed 300-pixel column at the right; the preview takes what is left.
  FControlRect = {W - 300, 0, W, H};
  FChannelsRect = {W - 295, 225, W - 5, 545};
  btnModelEdit.gRect = {W - 295, 5, W, 40};
  FTimeFromBtn.gRect = {W - 245, 95, W, 135};
  FTimeToBtn.gRect = {W - 245, 140, W, 180};
  btnPrintOne.gRect = {W - 295, 555, W, 595};
  btnPrintAll.gRect = {W - 295, 600, W, 640};
  btnClosePrint.gRect = {W - 295, 655, W, 695};
  btnExportCsv.gRect = {W - 295, 700, W, 740};
  int pw = 0, ph = 0;
  // The preview keeps a width of about 1.415 times its height. With W = 1300 and H = 700, 1000 <
  // 877 is false, so ph = 620 and pw = 877. With W = 900, 600 < 877 holds, so pw = 595 and ph =
  // 420.
  if (W - 300 < static_cast<int>(std::nearbyint((H - 80) * 1.415))) {
    pw = W - 305;
    ph = static_cast<int>(std::nearbyint(pw * 0.706));
  } else {
    ph = H - 80;
    pw = static_cast<int>(std::nearbyint(ph * 1.415));
    if (W - 300 < pw + 5) {
      pw = W - 305;
      ph = static_cast<int>(std::nearbyint(pw * 0.706));
    }
  }
  // setGeometry never gets a size below 1 x 1.
  FPreviewPanel->setGeometry(5, 30, std::max(pw, 1), std::max(ph, 1));
}

void TPrintDlgPanel::PaintArch() {
  Canvas& c = canvas();
  TTextOut& t = PanelText();
  t.AutoFontSizeOn = false;
  c.SetPen(ThemeColors[9], 1);
  c.SetBrushClear();
  c.Rectangle(FControlRect);
  t.Margins().SetEqualeMargin(3);
  const int W = width();
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  PaintBtn(c, btnModelEdit, 5);
  c.SetFont(platform::gui::kTahomaFamily, 13, kWhite);
  c.SetBrushClear();
  TextIn(t, QStringLiteral("Диапазон времени архива:"), {W - 295, 50, W, 90}, taVerticalCenter, taCenter);
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  TextIn(t, QStringLiteral("С:"), {W - 295, 95, W - 245, 135}, taVerticalCenter, taLeftJustify);
  TextIn(t, QStringLiteral("По:"), {W - 295, 140, W - 245, 185}, taVerticalCenter, taLeftJustify);
  if (FUser_Interval != nullptr) {
    // The time buttons' captions are refreshed from FUser_Interval on every paint.
    FTimeFromBtn.gCaption = ArchTimeText({FUser_Interval->time_from, 0}, "dd.mm.yy hh:nn:ss");
    FTimeToBtn.gCaption = ArchTimeText({FUser_Interval->time_to, 0}, "dd.mm.yy hh:nn:ss");
  }
  PaintBtn(c, FTimeFromBtn, 5);
  PaintBtn(c, FTimeToBtn, 5);
  c.SetFont(platform::gui::kTahomaFamily, 13, kWhite);
  c.SetBrushClear();
  TextIn(t, QStringLiteral("Настройка линий графика:"), {W - 295, 180, W - 5, 220}, taVerticalCenter, taCenter);
  if (FRevision_ptr != nullptr) {
    c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
    // Rows are 40 px high and stop before one would pass FChannelsRect.Bottom. The 320 px rect
    // fits 8 rows.
    for (int i = 0; i < std::min(FRevision_ptr->channels_count, kMaxViewChannels); ++i) {
      const CanvasRect r = CanvasRect::FromSize(FChannelsRect.Left, FChannelsRect.Top + 40 * i, FChannelsRect.Width(), 40);
      if (r.Bottom > FChannelsRect.Bottom) break;
      TextIn(t, ChannelField(FRevision_ptr->rev_ch_sett[i].name), {r.Left, r.Top, r.Left + r.Width() / 2, r.Bottom},
                     taVerticalCenter, taLeftJustify);
      const TColorLineSett ls = FColorMap_ptr ? FColorMap_ptr->map[i] : TColorLineSett{kWhite, 1, true};
      c.SetPen(ls.color, std::max(ls.width, 1));
      const int my = r.Top + 20;
      // A visible line's sample runs to the right edge; a hidden one stops a quarter of the width
      // short.
      c.Line(r.Left + r.Width() / 2, my, ls.visible ? r.Right : r.Right - r.Width() / 4, my);
      c.SetPen(ThemeColors[9], 1);
      c.Line(r.Left, r.Bottom - 1, r.Right, r.Bottom - 1);
    }
  }
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  PaintBtn(c, btnPrintOne, 5);
  PaintBtn(c, btnPrintAll, 5);
  PaintBtn(c, btnClosePrint, 5);
  PaintBtn(c, btnExportCsv, 5);
}

void TPrintDlgPanel::MouseMove(int x, int y, bool held) {
  // Hover is frozen while a child dialog holds FControlLock.
  if (FControlLock) return;
  bool repaint = false;
  for (TDT_btn* b : {&btnModelEdit, &btnPrintOne, &btnPrintAll, &btnClosePrint, &FTimeFromBtn,
                     &FTimeToBtn, &btnExportCsv})
    b->CatchCursor(x, y, repaint);
  if (repaint) update();
}

void TPrintDlgPanel::OpenModelDlg() {
  // Only one layout dialog exists at a time.
  if (dlgModel != nullptr) return;
  dlgModel = new TPrintModelDlg(this, FSett, kPageWidth);
  FControlLock = true;
  // deleteLater is used because close runs from inside the dialog's own handlers.
  auto close = [this] {
    dlgModel->hide();
    dlgModel->deleteLater();
    dlgModel = nullptr;
    FControlLock = false;
    setFocus();
  };
  dlgModel->onCloseDlg = close;
  dlgModel->onApplySett = [this, close](const TModelSett& s) {
    // FSett.caption keeps its value from before the apply.
    const std::string caption = FSett.caption;
    FSett = s;
    FSett.caption = caption;
    close();
    RedrawFromStart();
  };
  dlgModel->show();
  dlgModel->raise();
  dlgModel->setFocus();
}

void TPrintDlgPanel::MouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft || FControlLock) return;
  // The order of tests matters only where regions meet. The channel rows (y 225..545) lie between
  // the time buttons and the print buttons.
  if (btnModelEdit.Hit(x, y)) OpenModelDlg();
  else if (FTimeFromBtn.Hit(x, y)) OpenTimeDlg(btn_from);
  else if (FTimeToBtn.Hit(x, y)) OpenTimeDlg(btn_to);
  else if (const int row = ChannelRowAt(x, y); row >= 0) OpenLineDlg(row);
  else if (btnPrintOne.Hit(x, y)) PrintOne();
  else if (btnPrintAll.Hit(x, y)) PrintAll();
  else if (btnClosePrint.Hit(x, y) && onCloseDlg) onCloseDlg();
  else if (btnExportCsv.Hit(x, y) && onExportCsv)
    onExportCsv();
}

void TPrintDlgPanel::OpenTimeDlg(TTimeDlgOwner which) {
  if (FUser_Interval == nullptr || FTimeDlg || FControlLock) return;
  const TTime_Interval now = *FUser_Interval;
  // Each end moves within the file and up to the other end.
  const TTime_Interval allowed = which == btn_from ? TTime_Interval{FArch_Interval.time_from, now.time_to}
                                                   : TTime_Interval{now.time_from, FArch_Interval.time_to};
  const TDT_btn& btn = which == btn_from ? FTimeFromBtn : FTimeToBtn;
  FTimeDlgOwner = which;
  // The dialog opens on the end being edited and is placed left of the control column, kept inside
  // the panel.
  FTimeDlg = new TSelectTimeDlg(this, {which == btn_from ? now.time_from : now.time_to, 0}, allowed);
  FControlLock = true;
  const int x = std::max(0, FControlRect.Left - TSelectTimeDlg::kWidth - 5);
  const int y = std::clamp(btn.gRect.Top, 0, std::max(0, height() - TSelectTimeDlg::kHeight));
  FTimeDlg->move(x, y);
  FTimeDlg->onCloseDlg = [this](TSelectTimeDlg*) { CloseTimeDlg(); };
  // `now` is the range as it was when the dialog opened; only the edited end is replaced.
  FTimeDlg->onApplyTime = [this, now](TSelectTimeDlg*, const Tarch_time& t) {
    TTime_Interval range = now;
    (FTimeDlgOwner == btn_from ? range.time_from : range.time_to) = t.sec_t;
    CloseTimeDlg();
    // An unchanged range does nothing more.
    if (range.time_from == now.time_from && range.time_to == now.time_to) return;
    // When the owner rejects the range, the message is shown, and the preview is still redrawn.
    if (onChangeRange && !onChangeRange(range)) {
      if (onMessage) onMessage(QStringLiteral("Нет данных для печати в выбранном интервале"));
    }
    ShowDataFromCash();
  };
  FTimeDlg->show();
  FTimeDlg->raise();
  FTimeDlg->setFocus();
}

void TPrintDlgPanel::CloseTimeDlg() {
  if (!FTimeDlg) return;
  // The dialog reports from its own click handler: it goes once that handler has returned.
  FTimeDlg->hide();
  FTimeDlg->deleteLater();
  FTimeDlg = nullptr;
  FControlLock = false;
  setFocus();
}

int TPrintDlgPanel::ChannelRowAt(int x, int y) const {
  if (FRevision_ptr == nullptr || FColorMap_ptr == nullptr) return -1;
  if (x < FChannelsRect.Left || x >= FChannelsRect.Right || y < FChannelsRect.Top) return -1;
  // For example, y = 310 gives (310 - 225) / 40 = 2, so row 2 is returned when there are at least
  // three rows.
  const int row = (y - FChannelsRect.Top) / 40;
  const int rows = std::min(FRevision_ptr->channels_count, kMaxViewChannels);
  if (row >= rows || FChannelsRect.Top + 40 * (row + 1) > FChannelsRect.Bottom) return -1;
  return row;
}

void TPrintDlgPanel::OpenLineDlg(int row) {
  if (FColorMap_ptr == nullptr || row < 0 || row >= kMaxViewChannels) return;
  // An open line dialog is hidden and deleted before the new one takes FTrend_dlg.
  if (FTrend_dlg) {
    FTrend_dlg->hide();
    FTrend_dlg->deleteLater();
  }
  // Left of the control column, level with the row, kept inside the panel.
  const int x = std::max(0, FControlRect.Left - 245);
  const int y = std::clamp(FChannelsRect.Top + 40 * row, 0, std::max(0, height() - 200));
  auto* dlg = new TTrendSettDlg(this, FColorMap_ptr->map[row], {x, y});
  FTrend_dlg = dlg;
  dlg->onNeedRepaint = [this](TTrendSettDlg*) { RedrawFromStart(); };
  // The dialog closes as soon as the mouse leaves it, and the preview is then redrawn from the
  // cache's start.
  dlg->OnMouseLeave = [this, dlg](TFocus_panel*) {
    dlg->hide();
    dlg->deleteLater();
    RedrawFromStart();
  };
  dlg->show();
  dlg->raise();
}

void TPrintDlgPanel::keyPressEvent(QKeyEvent* event) {
  // Escape closes the panel only while no child dialog is open.
  if (event->key() == Qt::Key_Escape && !FControlLock && onCloseDlg) onCloseDlg();
  else TArchView_Widget_panel::keyPressEvent(event);
}

void TPrintDlgPanel::PrintOne() { RunPrint(false); }
void TPrintDlgPanel::PrintAll() { RunPrint(true); }

void TPrintDlgPanel::RunPrint(bool all) {
  if (FData_ptr == nullptr) return;
  int pages = 1;
  if (all && FUser_Interval != nullptr && FData_ptr->main_chan_inf.period > 0) {
    // The span counts whole seconds inclusively. time_from = 0 and time_to = 3599 give 3600000 ms,
    // and with a period of 1000 that is 3600 rows for EstimatePages.
    const int64_t span_ms = (int64_t{FUser_Interval->time_to} - FUser_Interval->time_from + 1) * 1000;
    pages = EstimatePages(span_ms / FData_ptr->main_chan_inf.period, FSett);
    // Confirmation is asked only when more than one page is expected.
    if (pages > 1 && onConfirmPages && !onConfirmPages(pages)) return;
  }
  // A cache that cannot be restarted ends the print with a message.
  if (onQueryNew && !onQueryNew()) {
    if (onMessage) onMessage(QStringLiteral("Нет данных для печати"));
    return;
  }
  // The printer or the file first: a progress dialog shown earlier would cover the file dialog.
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  QString path;
  // Without a default printer the output goes to a PDF, and a cancelled path choice ends here.
  if (info.isNull()) {
    path = onAskPdfPath ? onAskPdfPath() : QString();
    if (path.isEmpty()) return;
  }
  TPrintSource src = Source();
  const TPrintContext ctx = Context();
  std::unique_ptr<QProgressDialog> progress;
  std::function<bool(int)> step;
  if (all) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Печать страниц..."), QStringLiteral("Отмена"), 0,
                                                 pages, this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    // step holds progress by reference; progress outlives the print call. The maximum grows when
    // pages exceed the estimate, and processEvents lets a click on Cancel register.
    step = [&progress](int page) {
      progress->setMaximum(std::max(progress->maximum(), page));
      progress->setLabelText(QStringLiteral("Печать страницы ") + QString::number(page));
      progress->setValue(page - 1);
      QCoreApplication::processEvents();
      return !progress->wasCanceled();
    };
  }
  TPrintJobResult r;
  if (info.isNull()) {
    r = PrintToPdf(path, ctx, src, all, step);
  } else {
    // Prints at high resolution, landscape, full page.
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    r = PrintPages(printer, ctx, src, all, step);
  }
  // The progress dialog is closed before any message box appears.
  progress.reset();
  // A message is shown only on failure or cancel; the total shown is the larger of the estimate
  // and the pages printed.
  if ((!r.ok || r.cancelled) && onMessage) {
    const QString done = QStringLiteral("напечатано ") + QString::number(r.pages) + QStringLiteral(" из ") +
                         QString::number(std::max(pages, r.pages)) + QStringLiteral(" страниц");
    onMessage(r.ok ? done : r.error + QStringLiteral("; ") + done);
  }
  LogInfo(kPrintDlgPanelUnit, "RunPrint", "printed " + std::to_string(r.pages) + " page(s)" + (r.cancelled ? ", cancelled" : ""));
  // Back to the first page for the preview.
  if (onQueryNew) onQueryNew();
  RenderPreview();
}
