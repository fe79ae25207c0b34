/*
 * Builds the dialog that chooses a pane's data sources, along with info dialogs that list label
 * and value rows. TViewSourceDlg holds a TDeviceSourcePanel, a scroll area that stacks one
 * TDeviceItemsPanel per device. Each device panel has three TItemSelectGrid sections, for
 * channels, relays and logical inputs, which open and close under their headers and are
 * preselected from the parsed source line. On Apply the owner reads SelectedItems, which joins
 * every panel's choices into a new source line. TInfoDlgBase paints the rows given to it with
 * AddRow, and TInfoDevDlg fills them from a device's connection and usage data.
 */
#include "workspace/ViewSourceDialog.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

#include "helpers/Addresses.h"
#include "widgets/ColorCollections.h"
#include "widgets/ThemedScrollArea.h"

namespace {

// Places the buttons exactly as the screen dialog does: Apply 5 px from the bottom-right corner
// and Cancel 5 px to its left.
void DialogButtons(QWidget& owner, QWidget& apply, QWidget& cancel) {
  const int w = 100, h = 30;
  apply.setGeometry(owner.width() - 5 - w, owner.height() - 5 - h, w, h);
  cancel.setGeometry(owner.width() - 10 - 2 * w, owner.height() - 5 - h, w, h);
}

void PaintCentredText(Canvas& c, const CanvasRect& r, const QString& text) {
  QString shown = text;
  // Text wider than the rectangle, less a 2 px margin on each side, is cut with an ellipsis before
  // it is centred.
  if (c.TextWidth(shown) > r.Width() - 4)
    shown = QFontMetrics(c.Font()).elidedText(text, Qt::ElideRight, r.Width() - 4);
  c.TextOut(r.Left + (r.Width() - c.TextWidth(shown)) / 2,
            r.Top + (r.Height() - c.TextHeight(shown)) / 2, shown);
}

}  // namespace

// --- TItemSelectGrid ---

TItemSelectGrid::TItemSelectGrid(QWidget* owner, const QStringList& items, int columns,
                                 bool paged)
    : TWidget_panel(owner), items_(items), columns_(std::max(1, columns)), paged_(paged) {
  gColor = ThemeColors[4];
}

bool TItemSelectGrid::Paged() const {
  // Paging is used only when it was requested and the needed rows, ceil(items / columns), exceed
  // what the height fits. With 10 items in 4 columns that is 3 rows.
  return paged_ && (items_.size() + columns_ - 1) / columns_ > height() / kRowHeight;
}

int TItemSelectGrid::RowsPerPage() const {
  // When paged, the bottom row is kept for the page strip; at least one row is always returned.
  const int rows = (height() - (Paged() ? kRowHeight : 0)) / kRowHeight;
  return std::max(1, rows);
}

int TItemSelectGrid::PageCount() const {
  if (!Paged()) return 1;
  const int per_page = RowsPerPage() * columns_;
  // With 2 rows of 4 per page and 10 items there are ceil(10 / 8) = 2 pages.
  return std::max<int>(1, (items_.size() + per_page - 1) / per_page);
}

void TItemSelectGrid::SetPage(int page) {
  // The clamp keeps the page arrows from moving before the first page or past the last.
  page_ = std::clamp(page, 0, PageCount() - 1);
  update();
}

CanvasRect TItemSelectGrid::CellRect(int item) const {
  const int per_page = RowsPerPage() * columns_;
  const int first = Paged() ? page_ * per_page : 0;
  const int i = item - first;
  // Items out of range or off the current page get an empty rectangle; ItemAt and PaintContent
  // skip them by their zero width.
  if (item < 0 || item >= items_.size() || i < 0 || (Paged() && i >= per_page))
    return RectOfSize(0, 0, 0, 0);
  const int cw = width() / columns_;
  // Positions are counted within the page: with 4 columns, item i on the page sits in column i % 4
  // and row i / 4.
  return RectOfSize((i % columns_) * cw, (i / columns_) * kRowHeight, cw, kRowHeight);
}

int TItemSelectGrid::ItemAt(int x, int y) const {
  for (int item = 0; item < items_.size(); ++item) {
    const CanvasRect r = CellRect(item);
    if (r.Width() > 0 && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return item;
  }
  return -1;
}

bool TItemSelectGrid::Select(int item, bool on) {
  if (item < 0 || item >= items_.size()) return false;
  // Turning an item off always succeeds, even when it was not selected.
  if (!on) {
    selected_.erase(item);
  } else {
    // Once kMaxSelected items are selected, only items already selected can be turned on again.
    if (selected_.size() >= static_cast<std::size_t>(kMaxSelected) && !selected_.count(item))
      return false;
    selected_.insert(item);
  }
  update();
  return true;
}

void TItemSelectGrid::Clear() {
  selected_.clear();
  update();
}

void TItemSelectGrid::ClickAt(int x, int y) {
  // A click on the page strip turns the page back on its left half and forward on its right half.
  if (Paged() && y >= height() - kRowHeight) {
    SetPage(x < width() / 2 ? page_ - 1 : page_ + 1);
    return;
  }
  const int item = ItemAt(x, y);
  if (item < 0) return;
  // onChange fires only when the toggle was accepted, so a click refused at the selection limit
  // reports nothing.
  if (Select(item, !selected_.count(item)) && onChange) onChange(this);
}

void TItemSelectGrid::MouseUp(TMouseButton button, int x, int y) {
  if (button == mbLeft) ClickAt(x, y);
}

void TItemSelectGrid::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(QStringLiteral("Tahoma"), 9, ThemeColors[3]);
  for (int item = 0; item < items_.size(); ++item) {
    const CanvasRect r = CellRect(item);
    if (r.Width() == 0) continue;
    const bool on = selected_.count(item) > 0;
    c.SetBrush(on ? ThemeColors[8] : ThemeColors[7]);
    c.SetPen(ThemeColors[5]);
    c.Rectangle(r);
    // Selected cells get a different fill and text colour.
    c.SetFontColor(on ? ThemeColors[1] : ThemeColors[3]);
    PaintCentredText(c, r, items_[item]);
  }
  if (Paged()) {
    const CanvasRect strip = RectOfSize(0, height() - kRowHeight, width(), kRowHeight);
    c.SetBrush(ThemeColors[5]);
    c.FillRect(strip);
    c.SetFontColor(ThemeColors[1]);
    PaintCentredText(c, strip,
                     QStringLiteral("◀   стр. %1 из %2   ▶").arg(page_ + 1).arg(PageCount()));
  }
}

// --- TDeviceItemsPanel ---

TDeviceItemsPanel::TDeviceItemsPanel(QWidget* owner, const TDeviceItems& device,
                                     const QString& source)
    : TWidget_panel(owner),
      dev_id_(device.dev_id),
      relays_(std::clamp(int{device.relays_count}, 0, kRelayCount)),
      buttons_{TDT_btn(RectOfSize(5, 35, 140, 30)), TDT_btn(RectOfSize(5, 70, 140, 30)),
               TDT_btn(RectOfSize(5, 105, 140, 30))} {
  gColor = ThemeColors[0];
  dev_btn_ = std::make_unique<TIndicator_btn>(this, sh_Ellipse, cr_RedYellowGreen);
  dev_btn_->gColor = ThemeColors[0];
  dev_btn_->gFontColor = ThemeColors[1];
  dev_btn_->gFontSize = 10;
  dev_btn_->gBorderColor = ThemeColors[1];
  dev_btn_->gBorder = QStringLiteral("1111");
  // The serial number is cut to 15 characters.
  dev_btn_->gCaption = QStringLiteral("Прибор №") +
                       QString::fromStdString(device.serial_num.utf8()).left(15);
  dev_btn_->set_gState(device.is_connected);
  dev_btn_->set_gSubState(device.is_read_data);
  dev_btn_->set_gPanelRect(RectOfSize(0, 0, 300, 30));
  // Clicking the device header opens or closes the whole panel.
  dev_btn_->onClick = [this](TWidget_btn*) { SetExpand(!expand_); };

  QStringList channels, relays, inputs;
  const int n_ch = std::clamp(int{device.channels_count}, 0, kChannelCount);
  for (int i = 0; i < n_ch; ++i) {
    const QString name = QString::fromStdString(device.channels_names[i].utf8());
    // A channel's own name is used only when the device has a configuration and the name is not
    // empty; otherwise it is "Канал_" and its number.
    channels << (device.has_cfg && !name.isEmpty() ? name : QStringLiteral("Канал_%1").arg(i + 1));
  }
  for (int i = 0; i < relays_; ++i) relays << QStringLiteral("Реле_%1").arg(i + 1);
  const int n_in = std::clamp(int{device.d_in_count}, 0, kDigitalInCount);
  for (int i = 0; i < n_in; ++i) inputs << QStringLiteral("Лог.вход_%1").arg(i + 1);
  grids_[SEC_CHANNELS] = std::make_unique<TItemSelectGrid>(this, channels, 4, true);
  // Relays are paged only when there are more than 16, and logical inputs never are; inputs use 6
  // columns.
  grids_[SEC_RELAYS] = std::make_unique<TItemSelectGrid>(this, relays, 4, relays.size() > 16);
  grids_[SEC_INPUTS] = std::make_unique<TItemSelectGrid>(this, inputs, 6, false);
  const char16_t* captions[] = {u"Каналы", u"Реле", u"Лог.входы"};
  for (int s = 0; s < 3; ++s) {
    buttons_[s].gCaption = QString::fromUtf16(captions[s]);
    buttons_[s].set_gColorStyle(cmBlue);
    bool unused = false;
    buttons_[s].CatchCursor(50, buttons_[s].gRect.Top + 15, unused);
    buttons_[s].CatchCursor(-1, -1, unused);
    // Each grid is sized to its open height and stays hidden until its section is opened.
    grids_[s]->resize(550, open_height_[s]);
    grids_[s]->hide();
    grids_[s]->onChange = [this](TItemSelectGrid*) { Changed(); };
  }
  for (const TSourceItem& item : TPaneSource::Parse(source.toStdString(), "TDeviceItemsPanel"))
    if (item.dev == dev_id_ && item.kind >= 0 && item.kind <= 2)
      grids_[item.kind]->Select(item.index, true);
  // Changed sets the underlines from the preselection, and Arrange lays out the panel and reports
  // its height.
  Changed();
  Arrange();
}

TDeviceItemsPanel::~TDeviceItemsPanel() = default;

bool TDeviceItemsPanel::SectionUnderlined(TSection section) const {
  return !grids_[section]->Selected().empty();
}

void TDeviceItemsPanel::Changed() {
  bool any = false;
  for (int s = 0; s < 3; ++s) {
    buttons_[s].gUnderLine = SectionUnderlined(static_cast<TSection>(s));
    // The device header is underlined whenever any section has a selection.
    any = any || buttons_[s].gUnderLine;
  }
  dev_btn_->gUnderLine = any;
  dev_btn_->update();
  update();
}

void TDeviceItemsPanel::SetExpand(bool expand) {
  expand_ = expand;
  Arrange();
}

void TDeviceItemsPanel::ToggleSection(TSection section) {
  // The relay section never opens on a device with no relays.
  if (section == SEC_RELAYS && relays_ == 0) return;
  open_[section] = !open_[section];
  Arrange();
}

int TDeviceItemsPanel::WantedHeight() const {
  if (!expand_) return kCollapsed;
  // The base 140 is the 35 px top plus three headers at 35 px each, matching Arrange's steps; each
  // open section adds its grid height.
  int h = 140;
  for (int s = 0; s < 3; ++s)
    if (open_[s]) h += open_height_[s];
  return h;
}

void TDeviceItemsPanel::Arrange() {
  int top = 35;
  for (int s = 0; s < 3; ++s) {
    buttons_[s].gRect = RectOfSize(5, top, 140, 30);
    buttons_[s].gVisible = expand_;
    const bool shown = expand_ && open_[s];
    grids_[s]->setGeometry(5, top + 30, 550, open_height_[s]);
    grids_[s]->setVisible(shown);
    // A grid sits right below its header, and the next header moves down only by the height of a
    // shown grid.
    top += 35 + (shown ? open_height_[s] : 0);
  }
  resize(width(), WantedHeight());
  update();
  // onResize lets the scroll area restack every panel to the new height.
  if (onResize) onResize(this);
}

QString TDeviceItemsPanel::SelectedItems() const {
  QString out;
  for (int i : grids_[SEC_CHANNELS]->Selected())
    out += QStringLiteral("%1;0;%2;-1;-1;|").arg(dev_id_).arg(i);
  for (int i : grids_[SEC_RELAYS]->Selected()) out += QStringLiteral("%1;1;%2|").arg(dev_id_).arg(i);
  for (int i : grids_[SEC_INPUTS]->Selected()) out += QStringLiteral("%1;2;%2|").arg(dev_id_).arg(i);
  return out;
}

void TDeviceItemsPanel::MouseMove(int x, int y, bool) {
  bool repaint = false;
  for (TDT_btn& b : buttons_) b.CatchCursor(x, y, repaint);
  if (repaint) update();
}

void TDeviceItemsPanel::MouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft || !expand_) return;
  for (int s = 0; s < 3; ++s) {
    const CanvasRect& r = buttons_[s].gRect;
    // The bounds are strict, so a click on a header's border does not toggle it.
    if (x > r.Left && x < r.Right && y > r.Top && y < r.Bottom) {
      ToggleSection(static_cast<TSection>(s));
      return;
    }
  }
}

void TDeviceItemsPanel::PaintContent() {
  if (!expand_) return;
  Canvas& c = canvas();
  for (int s = 0; s < 3; ++s) {
    // Paints a copy with its underline turned off, then draws its own 2 px bar 5 px above the
    // bottom. The relays header is greyed out when the device has none.
    TDT_btn look = buttons_[s];
    look.gUnderLine = false;
    if (s == SEC_RELAYS && relays_ == 0) look.gFontColor = ThemeColors[5];
    c.SetFont(QStringLiteral("Tahoma"), 11, look.gFontColor);
    look.Paint(c, 10);
    if (buttons_[s].gUnderLine) {
      c.SetBrush(ThemeColors[6]);
      const CanvasRect& r = buttons_[s].gRect;
      c.FillRect(RectOfSize(r.Left + 10, r.Bottom - 5, r.Width() - 20, 2));
    }
  }
}

// --- TDeviceSourcePanel ---

TDeviceSourcePanel::TDeviceSourcePanel(QWidget* owner, const std::vector<TDeviceItems>& devices,
                                       const QString& source)
    : QScrollArea(owner) {
  content_ = widgets::SetUpThemedScrollArea(*this);
  for (const TDeviceItems& d : devices) {
    auto* p = new TDeviceItemsPanel(content_, d, source);
    // Any panel that changes height restacks them all and scrolls back to the top.
    p->onResize = [this](TDeviceItemsPanel*) {
      Restack();
      verticalScrollBar()->setValue(0);
    };
    panels_.push_back(p);
  }
  Restack();
}

TDeviceSourcePanel::~TDeviceSourcePanel() {
  // Clears the callbacks, so a panel can no longer reach this area through onResize once its
  // destruction has started.
  for (TDeviceItemsPanel* p : panels_) p->onResize = nullptr;
}

void TDeviceSourcePanel::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Restack();
}

void TDeviceSourcePanel::Restack() {
  const int w = viewport()->width();
  int y = 5;
  for (TDeviceItemsPanel* p : panels_) {
    // Panels are stacked at the viewport width less 5 px on each side, with 5 px between them.
    p->setGeometry(5, y, std::max(0, w - 10), p->WantedHeight());
    y += p->WantedHeight() + 5;
  }
  // The content is at least as tall as the viewport.
  content_->resize(w, std::max(y, viewport()->height()));
}

QString TDeviceSourcePanel::SelectedItems() const {
  QString out;
  for (const TDeviceItemsPanel* p : panels_) out += p->SelectedItems();
  return out;
}

// --- TViewSourceDlg ---

TViewSourceDlg::TViewSourceDlg(QWidget* owner, const QString& source,
                               const std::vector<TDeviceItems>& devices, int pane_id)
    : TWidget_panel(owner), devices_(devices), pane_id_(pane_id) {
  gColor = ThemeColors[0];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(kWidth, kHeight);
  apply_ = std::make_unique<TBaseButton>(this, QStringLiteral("Применить"));
  cancel_ = std::make_unique<TBaseButton>(this, QStringLiteral("Отмена"));
  reset_ = std::make_unique<TBaseButton>(this, QStringLiteral("Сброс"));
  DialogButtons(*this, *apply_, *cancel_);
  reset_->setGeometry(5, kHeight - 35, 100, 30);
  QObject::connect(apply_.get(), &QPushButton::clicked, [this] { Apply(); });
  QObject::connect(cancel_.get(), &QPushButton::clicked, [this] { Cancel(); });
  QObject::connect(reset_.get(), &QPushButton::clicked, [this] { Reset(); });
  BuildList(source);
}

TViewSourceDlg::~TViewSourceDlg() = default;

void TViewSourceDlg::BuildList(const QString& source) {
  // The old list is destroyed before the new one is built.
  list_.reset();
  list_ = std::make_unique<TDeviceSourcePanel>(this, devices_, source);
  const int top = 40;
  list_->setGeometry(5, top, kWidth - 10, kHeight - 40 - top - 5);
  list_->show();
}

// Rebuilds from an empty source, which leaves nothing selected.
void TViewSourceDlg::Reset() { BuildList(QString()); }

// Replaces the whole line with the current selection.
void TViewSourceDlg::UpdateSourceLine(QString& line) const { line = list_->SelectedItems(); }

QString TViewSourceDlg::MergedLine(const QString& old_line, const QString& new_line) {
  return QString::fromStdString(TPaneSource::Merge(old_line.toStdString(), new_line.toStdString()));
}

void TViewSourceDlg::Apply() {
  if (FonApply) FonApply(this);
}

void TViewSourceDlg::Cancel() {
  if (FonClosePanel) FonClosePanel(this);
}

void TViewSourceDlg::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(QStringLiteral("Tahoma"), 14, ThemeColors[1]);
  const QString caption = QStringLiteral("Выбор источников данных:");
  c.TextOut(10, (40 - c.TextHeight(caption)) / 2, caption);
}

// --- TInfoDlgBase, TInfoDevDlg ---

TInfoDlgBase::TInfoDlgBase(QWidget* owner, const QString& caption, int width, int height)
    : TWidget_panel(owner), caption_(caption) {
  gColor = ThemeColors[0];
  gBorderColor = ThemeColors[1];
  gBorder = QStringLiteral("1111");
  resize(width, height);
  close_ = std::make_unique<TBaseButton>(this, QStringLiteral("Закрыть"));
  close_->setGeometry(width - 105, height - 35, 100, 30);
  QObject::connect(close_.get(), &QPushButton::clicked, [this] {
    if (FonClosePanel) FonClosePanel(this);
  });
}

void TInfoDlgBase::AddRow(const QString& label, const QString& value) {
  rows_.emplace_back(label, value);
  update();
}

void TInfoDlgBase::PaintContent() {
  Canvas& c = canvas();
  c.SetFont(QStringLiteral("Tahoma"), 14, ThemeColors[1]);
  PaintCentredText(c, RectOfSize(5, 5, width() - 10, 35), caption_);
  c.SetFont(QStringLiteral("Tahoma"), 10, ThemeColors[1]);
  const int w = width() - 10;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Rows start at kFirstRow and each gets a frame.
    const CanvasRect row = RectOfSize(5, kFirstRow + static_cast<int>(i) * kRowHeight, w, kRowHeight);
    c.SetPen(ThemeColors[5]);
    c.SetBrushClear();
    c.Rectangle(row);
    const auto& [label, value] = rows_[i];
    // A row with no value centres its label across the full width; otherwise label and value each
    // take half, and the right half gets the extra pixel on an odd width.
    if (value.isEmpty()) {
      PaintCentredText(c, row, label);
      continue;
    }
    PaintCentredText(c, RectOfSize(row.Left, row.Top, w / 2, kRowHeight), label);
    PaintCentredText(c, RectOfSize(row.Left + w / 2, row.Top, w - w / 2, kRowHeight), value);
  }
}

TInfoDevDlg::TInfoDevDlg(QWidget* owner, const TInfoDevUse& use, const TInfoDevParams& d)
    : TInfoDlgBase(owner, QStringLiteral("Параметры прибора:"), kWidth, kHeight) {
  AddRow(QStringLiteral("Серийный номер:"), d.serial);
  const QString kind = QStringLiteral("Тип подключения:");
  // The rows depend on the link type; any other type gets a single "information unavailable" row.
  if (d.kind == R_KORVWORKER_TCP) {
    AddRow(kind, QStringLiteral("Ethernet"));
    AddRow(QStringLiteral("IP address:"), d.host);
    AddRow(QStringLiteral("Порт:"), QString::number(d.port));
  } else if (d.kind == R_KORVWORKER_485) {
    AddRow(kind, QStringLiteral("RS485"));
    AddRow(QStringLiteral("Порт:"), QStringLiteral("COM ") + QString::number(d.port));
    AddRow(QStringLiteral("Адрес:"), QString::number(d.address));
    AddRow(QStringLiteral("Скорость:"), QString::fromStdString(BaudRateText(d.baud_index)));
  } else {
    AddRow(QStringLiteral("Информация недоступна"), QString());
  }
  // Integer division: a period of 1500 ms shows as "1 сек".
  AddRow(QStringLiteral("Период опроса:"), QString::number(d.period_ms / 1000) + QStringLiteral(" сек"));
  // An empty row is a blank framed spacer before the usage block.
  AddRow(QString(), QString());
  AddRow(QStringLiteral("Использование:"), QString());
  // The usage counts are shown only when the device is in use.
  if (use.is_use) {
    AddRow(QStringLiteral("Кол-во элементов:"), QString::number(use.item_count));
    AddRow(QStringLiteral("Кол-во панелей:"), QString::number(use.panel_count));
    AddRow(QStringLiteral("Кол-во экранов:"), QString::number(use.screen_count));
  } else {
    AddRow(QStringLiteral("Не используется"), QString());
  }
}
