#pragma once
// Printing of the viewer: the print panel over chart, bar and table (a preview on the left,
// the controls on the right), its preview and layout dialog, and the print job itself that
// writes pages to a printer or a PDF file.
#include <QImage>
#include <QPagedPaintDevice>
#include <QPointer>

#include <functional>
#include <memory>

#include "viewer/PrintPage.h"
#include "viewer/SelectTimeDlg.h"
#include "widgets/GroupButton.h"
#include "widgets/PaintBtn.h"
#include "widgets/TrendSettDlg.h"

struct TPrintJobResult {
  bool ok = false;
  bool cancelled = false;
  int pages = 0;  // trend pages written (the legend page not counted)
  QString error;
};
// Writes the print data from its first row on to `device` (A4 landscape): one page or all,
// then the legend page with lg_Page. `progress(page)` is asked before each page after the
// first; false cancels.
TPrintJobResult PrintPages(QPagedPaintDevice& device, const TPrintContext& ctx, TPrintSource& src,
                           bool all, const std::function<bool(int)>& progress = {});
// Writes a PDF file of the print data; false with the reason in result.error.
TPrintJobResult PrintToPdf(const QString& path, const TPrintContext& ctx, TPrintSource& src, bool all,
                           const std::function<bool(int)>& progress = {});
// Estimated trend pages for `rows` print rows.
int EstimatePages(int64_t rows, const viewer::TModelSett& sett);

class TPreviewPanel : public TWidget_panel {
 public:
  explicit TPreviewPanel(QWidget* owner);
  const QImage* gBitmap = nullptr;

 protected:
  void PaintContent() override;
};

class TPrintModelDlg : public TArchView_Widget_panel {
 public:
  TPrintModelDlg(QWidget* owner, const viewer::TModelSett& sett, int page_width);
  ~TPrintModelDlg() override;

  const viewer::TModelSett& Settings() const { return FModel_sett; }
  int RecCount() const { return FRecCount; }
  TMultiButtonPanel& ScaleSelect() { return *FScaleSelect; }
  TMultiButtonPanel& LegendSelect() { return *FLegendSelect; }
  void Apply();

  std::function<void(const viewer::TModelSett&)> onApplySett;
  std::function<void()> onCloseDlg;

 protected:
  void PaintArch() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Recount();
  viewer::TModelSett FModel_sett;
  int FBmpWidth = viewer::kPageWidth;
  int FRecCount = 0;
  TMultiButtonPanel* FScaleSelect = nullptr;
  TMultiButtonPanel* FLegendSelect = nullptr;
  TMultiButtonPanel* FTimeSelect = nullptr;
  TMultiButtonPanel* FGrigSelect = nullptr;
  TDT_btn FCancelBtn, FApplyBtn;
};

class TPrintDlgPanel : public TArchView_Widget_panel {
 public:
  explicit TPrintDlgPanel(QWidget* owner);
  ~TPrintDlgPanel() override;

  void SetCashPtr(const Tarch_union_cash* cash, const TRevision_data* revision, const TTime_Interval* range,
                  TLineMap* lines, const Texec_task* task);
  void ShowDataFromCash();
  // A new print cache from the start of the print range, then the first page drawn.
  void RedrawFromStart();
  void DropActiveBtn();
  void set_gArch_Interval(const TTime_Interval& r) { FArch_Interval = r; }
  void set_gSerialNum(const QString& s) { FSerialNum = s; }
  void set_gPreviewShow(bool on);
  viewer::TModelSett& ModelSett() { return FSett; }
  TPrintContext Context() const;
  TPrintSource Source();
  const TPageResult& LastPage() const { return FLastPage; }
  TPreviewPanel& Preview() { return *FPreviewPanel; }
  const QImage& PageImage() const { return FPageImage; }
  TPrintModelDlg* ModelDlg() { return dlgModel; }
  void OpenModelDlg();

  // The print range's ends: the time dialog for "С:" (from) or "По:" (to); each end stays
  // within the file and on its side of the other end.
  enum TTimeDlgOwner { btn_from, btn_to };
  void OpenTimeDlg(TTimeDlgOwner which);
  TSelectTimeDlg* TimeDlg() const { return FTimeDlg.data(); }
  // The line list: the row under a point (-1 for none) and its line settings dialog.
  int ChannelRowAt(int x, int y) const;
  void OpenLineDlg(int row);
  TTrendSettDlg* TrendDlg() const { return FTrend_dlg.data(); }

  // Printing: one page or all. Asks the printer (or a PDF file when none is set up).
  void PrintOne();
  void PrintAll();

  // New print cache from the start of the print range / the next part of it.
  std::function<bool()> onQueryNew;
  std::function<bool()> onQueryNext;
  std::function<void()> onCloseDlg;
  // A new print range chosen with the time buttons; false when it holds nothing to print (the
  // frame then keeps the old one).
  std::function<bool(const TTime_Interval&)> onChangeRange;
  // "В CSV": the range and channels being printed go to the export dialog.
  std::function<void()> onExportCsv;
  // Hooks of the user dialogs (tests and scripts replace them): the PDF file to write when no
  // printer is set up (empty cancels), the page-count question, a message.
  std::function<QString()> onAskPdfPath;
  std::function<bool(int pages)> onConfirmPages;
  std::function<void(const QString&)> onMessage;

  const CanvasRect& ControlRect() const { return FControlRect; }
  TDT_btn& BtnModelEdit() { return btnModelEdit; }
  TDT_btn& BtnPrintOne() { return btnPrintOne; }
  TDT_btn& BtnPrintAll() { return btnPrintAll; }
  TDT_btn& BtnClose() { return btnClosePrint; }
  TDT_btn& BtnExportCsv() { return btnExportCsv; }
  TDT_btn& BtnTimeFrom() { return FTimeFromBtn; }
  TDT_btn& BtnTimeTo() { return FTimeToBtn; }
  const CanvasRect& ChannelsRect() const { return FChannelsRect; }

 protected:
  void PaintArch() override;
  void ResizeHandler() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Layout();
  void RenderPreview();
  void RunPrint(bool all);
  void CloseTimeDlg();

  TPreviewPanel* FPreviewPanel = nullptr;
  QImage FPageImage;
  TPrintModelDlg* dlgModel = nullptr;
  QPointer<TSelectTimeDlg> FTimeDlg;
  TTimeDlgOwner FTimeDlgOwner = btn_from;
  QPointer<TTrendSettDlg> FTrend_dlg;
  CanvasRect FControlRect, FChannelsRect;
  bool FControlLock = false;
  TDT_btn FTimeFromBtn, FTimeToBtn, btnModelEdit, btnPrintOne, btnPrintAll, btnClosePrint;
  TDT_btn btnExportCsv{{0, 0, 0, 0}};
  const Tarch_union_cash* FData_ptr = nullptr;
  const TRevision_data* FRevision_ptr = nullptr;
  const Texec_task* FExecTask_ptr = nullptr;
  TLineMap* FColorMap_ptr = nullptr;
  const TTime_Interval* FUser_Interval = nullptr;
  TTime_Interval FArch_Interval{0, 0};
  QString FSerialNum;
  viewer::TModelSett FSett;
  TPageResult FLastPage;
};
