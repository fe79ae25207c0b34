/*
 * TDeviceControlPanel is one device row: an indicator button that folds and unfolds it, and seven
 * painted buttons that are not widgets. The row hit-tests and highlights those buttons through its
 * own mouse handlers and reports presses through FAction. TDataPanel is a scroll area whose
 * content widget holds the add button and the rows, stacked top to bottom in FdevList order.
 * Restack redoes that stacking after a resize, an add, a remove or an unfold. Rows are found by
 * device id, and removing one renumbers the higher ids.
 */
#include "workspace/DataPanel.h"

#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

#include "widgets/ColorCollections.h"
#include "widgets/ThemedScrollArea.h"

namespace {

// kRowButtons is indexed by TDevAction. The tops are 35 pixels apart from 40, so the last button
// ends at 280, inside kExpanded.
struct TRowButton {
  int top;
  TBtnColorStyle style;
};
// Connection, polling, archive, journal, information, reconnect, delete.
constexpr TRowButton kRowButtons[TDeviceControlPanel::kButtonCount] = {
    {40, cmGreen}, {75, cmGreen}, {110, cmBlue}, {145, cmBlue},
    {180, cmBlue}, {215, cmBlue}, {250, cmRed}};

}  // namespace

// --- TDeviceControlPanel ---

TDeviceControlPanel::TDeviceControlPanel(QWidget* owner, const QString& serial, int id,
                                         bool connected, TConnection_regim kind)
    : TWidget_panel(owner),
      FId(id),
      FSerial_num(serial),
      FConnectType(kind),
      buttons_{TDT_btn(RectOfSize(5, 40, 190, 30)), TDT_btn(RectOfSize(5, 75, 190, 30)),
               TDT_btn(RectOfSize(5, 110, 190, 30)), TDT_btn(RectOfSize(5, 145, 190, 30)),
               TDT_btn(RectOfSize(5, 180, 190, 30)), TDT_btn(RectOfSize(5, 215, 190, 30)),
               TDT_btn(RectOfSize(5, 250, 190, 30))} {
  // Collapsed, the row shows only the indicator button at y 5 … 35.
  gColor = ThemeColors[0];
  resize(kWidth, kCollapsed);
  FDev_btn = std::make_unique<TIndicator_btn>(this, sh_Ellipse, cr_RedYellowGreen);
  FDev_btn->gColor = ThemeColors[0];
  FDev_btn->gFontColor = ThemeColors[1];
  FDev_btn->gFontSize = 10;
  FDev_btn->gBorderColor = ThemeColors[1];
  FDev_btn->gBorder = QStringLiteral("1111");
  FDev_btn->set_gPanelRect(RectOfSize(5, 5, 190, 30));
  FDev_btn->onClick = [this](TWidget_btn*) { SetExpand(!FExpand); };
  for (int i = 0; i < kButtonCount; ++i) {
    buttons_[i].gRect = RectOfSize(5, kRowButtons[i].top, 190, 30);
    buttons_[i].set_gColorStyle(kRowButtons[i].style);
    // In and out once: the button takes the colours of its style.
    bool unused = false;
    // x 100 falls inside the button's width and top + 15 is its middle, so the first call counts
    // as entering it.
    buttons_[i].CatchCursor(100, kRowButtons[i].top + 15, unused);
    buttons_[i].CatchCursor(-1, -1, unused);
  }
  ConfirmDelete = [this] {
    return QMessageBox::question(this, QStringLiteral("Удаление прибора"),
                                 QStringLiteral("Вы действительно хотите удалить прибор?"),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  // This must come after FDev_btn is created, because Renew dereferences it and writes all the
  // captions.
  SetConnectionState(connected);
}

QString TDeviceControlPanel::NotAnsweringCaption() { return QStringLiteral("Прибор не отвечает"); }

void TDeviceControlPanel::Renew() {
  // A logger added while not answering has no serial number until it answers.
  FDev_btn->gCaption =
      FSerial_num.isEmpty() ? NotAnsweringCaption() : QStringLiteral("Прибор №") + FSerial_num;
  FDev_btn->set_gState(FConnectTF);
  FDev_btn->set_gSubState(FReadingTF);
  buttons_[DA_CONNECT].gCaption =
      FConnectTF ? QStringLiteral("Отключить") : QStringLiteral("Подключить");
  buttons_[DA_READING].gCaption =
      FReadingTF ? QStringLiteral("Отключить опрос") : QStringLiteral("Включить опрос");
  buttons_[DA_ARCHIVE].gCaption = QStringLiteral("Импорт архива");
  buttons_[DA_JOURNAL].gCaption = QStringLiteral("Импорт журнала");
  buttons_[DA_INFO].gCaption = QStringLiteral("Информация");
  buttons_[DA_RECONNECT].gCaption = QStringLiteral("Переподключить");
  buttons_[DA_DELETE].gCaption = QStringLiteral("Удалить");
  // Polling, archive and journal are usable only while connected. The other buttons keep their
  // enabled state.
  for (TDevAction a : {DA_READING, DA_ARCHIVE, DA_JOURNAL}) buttons_[a].gEnabled = FConnectTF;
  FDev_btn->update();
  update();
}

void TDeviceControlPanel::SetConnectionState(bool connected) {
  FConnectTF = connected;
  // Disconnecting also clears polling, since a disconnected logger cannot be polled.
  if (!connected) FReadingTF = false;
  Renew();
}

void TDeviceControlPanel::SetReadingState(bool reading) {
  FReadingTF = reading;
  Renew();
}

void TDeviceControlPanel::UpdateSerial(const QString& serial) {
  // An empty serial is ignored, so a known number never reverts to the not-answering caption.
  if (serial.isEmpty()) return;
  FSerial_num = serial;
  Renew();
}

void TDeviceControlPanel::SetExpand(bool expand) {
  FExpand = expand;
  // Height toggles between 40 and 290. FOnExpand lets TDataPanel move the rows below.
  resize(width(), expand ? kExpanded : kCollapsed);
  if (FOnExpand) FOnExpand(this);
  update();
}

void TDeviceControlPanel::Press(TDevAction a) {
  const TDT_btn& b = buttons_[a];
  // Presses are ignored while folded, when the buttons are not painted, and on disabled or hidden
  // buttons.
  if (!FExpand || !b.gEnabled || !b.gVisible) return;
  switch (a) {
    case DA_CONNECT:
      // The requested state is passed on, not applied here: the row's flags change only when the
      // main window calls SetConnectionState or SetReadingState.
      if (FAction) FAction(this, FId, !FConnectTF, a);
      break;
    case DA_READING:
      if (FAction) FAction(this, FId, !FReadingTF, a);
      break;
    case DA_DELETE: {
      // Without a ConfirmDelete the delete goes ahead. FAction comes last, since it may retire
      // this very row.
      const bool ok = !ConfirmDelete || ConfirmDelete();
      bool repaint = false;
      buttons_[a].CatchCursor(-1, -1, repaint);  // the hover look goes
      update();
      if (ok && FAction) FAction(this, FId, true, a);
      break;
    }
    default:
      // Archive, journal, information and reconnect always pass true.
      if (FAction) FAction(this, FId, true, a);
      break;
  }
}

void TDeviceControlPanel::PressAt(int x, int y) {
  for (int i = 0; i < kButtonCount; ++i) {
    const CanvasRect& r = buttons_[i].gRect;
    // The comparisons are strict, so a click on a button's edge pixel misses it.
    if (x > r.Left && x < r.Right && y > r.Top && y < r.Bottom) {
      Press(static_cast<TDevAction>(i));
      return;
    }
  }
}

void TDeviceControlPanel::MouseMove(int x, int y, bool) {
  bool repaint = false;
  for (TDT_btn& b : buttons_) {
    // Disabled buttons are given an off-panel point, so they never show a hover look.
    if (b.gEnabled)
      b.CatchCursor(x, y, repaint);
    else
      b.CatchCursor(-1, -1, repaint);
  }
  if (repaint) update();
}

void TDeviceControlPanel::MouseUp(TMouseButton button, int x, int y) {
  if (button == mbLeft) PressAt(x, y);
}

void TDeviceControlPanel::leaveEvent(QEvent* event) {
  // The point (-1, -1) lies outside every button, so no highlight survives the mouse leaving.
  MouseMove(-1, -1, false);
  TWidget_panel::leaveEvent(event);
}

void TDeviceControlPanel::PaintContent() {
  if (!FExpand) return;
  Canvas& c = canvas();
  for (const TDT_btn& b : buttons_) {
    // Works on a copy, so the disabled colours never overwrite the button's stored style.
    TDT_btn look = b;
    if (!b.gEnabled) {
      look.gBrushColor = ThemeColors[4];
      look.gPenColor = ThemeColors[5];
      look.gFontColor = ThemeColors[5];
    }
    c.SetFont(QStringLiteral("Tahoma"), 11, look.gFontColor);
    look.Paint(c, 10);
  }
}

// --- TDataPanel ---

TDataPanel::TDataPanel(QWidget* owner) : QScrollArea(owner) {
  // The rows and the add button are children of content_, not of the scroll area.
  content_ = widgets::SetUpThemedScrollArea(*this);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cBtnAdd = new TBaseButton(content_, QStringLiteral("Добавить"));
  QObject::connect(cBtnAdd, &QPushButton::clicked, [this] {
    if (FOnAddNew) FOnAddNew();
  });
  resize(TDeviceControlPanel::kWidth, 400);
  Restack();
}

TDataPanel::~TDataPanel() = default;

void TDataPanel::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Restack();
}

void TDataPanel::Restack() {
  // Example: with two rows, one unfolded, y ends at 30 + 290 + 40 = 360. content_ takes that
  // height, or the viewport's if that is taller.
  const int w = viewport()->width();
  cBtnAdd->setGeometry(0, 0, w, kAddHeight);
  int y = kAddHeight;
  for (TDeviceControlPanel* row : FdevList) {
    row->setGeometry(0, y, w, row->height());
    y += row->height();
  }
  content_->resize(w, std::max(y, viewport()->height()));
}

bool TDataPanel::AddDeviceToList(const QString& serial, int id, bool connected,
                                 TConnection_regim kind) {
  // Ids below 1 and ids already listed are refused.
  if (id < 1 || Row(id) != nullptr) return false;
  auto* row = new TDeviceControlPanel(content_, serial, id, connected, kind);
  row->FOnExpand = [this](TDeviceControlPanel*) { Restack(); };
  row->FAction = [this](TDeviceControlPanel*, int dev, bool state, TDevAction a) {
    if (FDevAction) FDevAction(dev, state, a);
  };
  // content_ may already be visible, and a child added to a visible parent must be shown
  // explicitly.
  row->show();
  FdevList.push_back(row);
  Restack();
  return true;
}

bool TDataPanel::RemoveDevice(int id) {
  const auto it = std::find_if(FdevList.begin(), FdevList.end(),
                               [id](const TDeviceControlPanel* r) { return r->FId == id; });
  if (it == FdevList.end()) return false;
  Retire(*it);
  FdevList.erase(it);
  // Example: ids 1, 2, 3 with 2 removed become 1, 2, the old 3 now being 2.
  for (TDeviceControlPanel* r : FdevList)
    if (r->FId > id) --r->FId;
  Restack();
  return true;
}

void TDataPanel::Retire(TDeviceControlPanel* row) {
  // The row may be removing its own device from its button's handler: it is freed once the
  // handler has returned.
  row->hide();
  row->deleteLater();
}

void TDataPanel::Clear() {
  for (TDeviceControlPanel* r : FdevList) Retire(r);
  FdevList.clear();
  Restack();
}

TDeviceControlPanel* TDataPanel::Row(int id) const {
  for (TDeviceControlPanel* r : FdevList)
    if (r->FId == id) return r;
  return nullptr;
}

void TDataPanel::SetConnectionState(int id, bool state) {
  if (auto* r = Row(id)) r->SetConnectionState(state);
}

void TDataPanel::SetReadingState(int id, bool state) {
  if (auto* r = Row(id)) r->SetReadingState(state);
  // The viewport is repainted even when no row has this id.
  viewport()->update();
}

bool TDataPanel::GetReadingState(int id) const {
  const auto* r = Row(id);
  return r != nullptr && r->gReadingTF();
}

void TDataPanel::SetResReadingState(int id, bool state) {
  // Only stored on the row and read back by GetResReadingState; the row's own painting does not
  // use it.
  if (auto* r = Row(id)) r->FResReading = state;
}

bool TDataPanel::GetResReadingState(int id) const {
  const auto* r = Row(id);
  return r != nullptr && r->FResReading;
}

void TDataPanel::UpdateDevSerial(int id, const QString& serial) {
  if (auto* r = Row(id)) r->UpdateSerial(serial);
}
