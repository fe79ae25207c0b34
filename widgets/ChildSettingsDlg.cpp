/*
 * Builds the pane settings dialog as a fixed 500 x 520 panel. It holds a caption edit, a channel
 * table that the up and down buttons reorder, a radio group for the counter position, and apply
 * and cancel buttons. The position is stored as soon as it changes. The caption and source reach
 * settings_ only through Apply, after gSourceFits passes. onApply and onClosePanel hand the result
 * to the owner, which reads it through gSettings and gDCPos.
 */
#include "widgets/ChildSettingsDlg.h"

#include <QMessageBox>

#include <algorithm>

TChildSettingsDlg::TChildSettingsDlg(QWidget* owner, const TImageList& images,
                                     TChartDCPosition position, const QString& names,
                                     const TChildPanelSettings& settings)
    : TWidget_panel(owner), settings_(settings), dc_pos_(position) {
  gColor = ThemeColors[0];
  resize(kWidth, kHeight);
  gSourceFits = [](const QString& source) {
    return TPaneSource::FitsAsStored(source.toStdString());
  };
  ShowMessage = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Настройка панели отображения"), text);
  };

  caption_ = std::make_unique<TBaseEdit>(this);
  QFont f = caption_->font();
  f.setPointSize(14);
  caption_->setFont(f);
  caption_->setMaxLength(TChildPanelSettings::kCaptionMax);
  caption_->setText(settings.caption.left(TChildPanelSettings::kCaptionMax));
  caption_->setGeometry(150, 50, 340, 50);
  // The caption edit spans y 50 to 99, so below_edit is 105. The table takes y 105 to 354, and the
  // up and down buttons sit at x 440, y 105 and 165.
  const int below_edit = caption_->geometry().bottom() + 1 + 5;

  table_ = std::make_unique<TChannelSettTable>(this, names, QStringLiteral("|"), settings.source);
  table_->setGeometry(5, below_edit, 400, 250);

  up_ = std::make_unique<TIcon_btn>(this, kUpImage - 1, kUpImage, images);
  down_ = std::make_unique<TIcon_btn>(this, kDownImage - 1, kDownImage, images);
  for (TIcon_btn* b : {up_.get(), down_.get()}) {
    b->gPairIcon = false;
    b->gColor = gColor;
  }
  up_->set_gPanelRect(RectOfSize(kWidth - 60, below_edit, 40, 40));
  down_->set_gPanelRect(RectOfSize(kWidth - 60, below_edit + 60, 40, 40));
  // The buttons only forward to the table's MoveItem, and Apply reads the new order back with
  // gOrderedSrc.
  up_->onClick = [this](TWidget_btn*) { table_->MoveItem(SHIFT_UP); };
  down_->onClick = [this](TWidget_btn*) { table_->MoveItem(SHIFT_DOWN); };
  // Without channels there is nothing to order: the table and the buttons are disabled.
  const bool movable = !settings.source.isEmpty() && table_->RowCount() > 0;
  table_->setEnabled(movable);
  for (TIcon_btn* b : {up_.get(), down_.get()}) {
    b->setEnabled(movable);
    b->set_gState(movable);  // the on picture is the enabled look
  }

  position_ = std::make_unique<TRadioButtonPanel>(
      this, static_cast<int>(position), QStringLiteral("справа|снизу|сверху"),
      QStringLiteral("Позиция цифровых индикаторов на графике"));
  // The group is lower than the table's width would suggest, so that the two buttons get a
  // row of their own under it.
  position_->set_gPanelRect(RectOfSize(5, table_->geometry().bottom() + 1 + 5, 400, 120));
  // The position is stored at once, so gDCPos reports it even if Apply then fails or Cancel is
  // chosen.
  position_->onSelectionChange = [this](TRadioButtonPanel*, int pos) {
    dc_pos_ = static_cast<TChartDCPosition>(pos);
  };

  apply_ = std::make_unique<TBaseButton>(this, QStringLiteral("Применить"));
  cancel_ = std::make_unique<TBaseButton>(this, QStringLiteral("Отмена"));
  const int button_w = 120;
  const int button_h = 30;
  // Apply sits in the bottom-right corner at (375, 485), and Cancel sits 10 pixels to its left at
  // (250, 485).
  apply_->setGeometry(kWidth - 5 - button_w, kHeight - 5 - button_h, button_w, button_h);
  cancel_->setGeometry(kWidth - 10 - 2 * button_w, kHeight - 5 - button_h, button_w, button_h);
  apply_->setDefault(true);
  QObject::connect(apply_.get(), &QPushButton::clicked, [this] { Apply(); });
  QObject::connect(cancel_.get(), &QPushButton::clicked, [this] { Cancel(); });
}

TChildSettingsDlg::~TChildSettingsDlg() = default;

QString TChildSettingsDlg::TooLongMessage() {
  return QStringLiteral(
      "Выбрано слишком много каналов: список источников панели не помещается в %1 символов. "
      "Уберите часть каналов из панели.")
      .arg(TChildPanelSettings::kSourceMax);
}

bool TChildSettingsDlg::Apply() {
  const QString source = table_->gOrderedSrc();
  // An empty gSourceFits skips the check. When the check fails, settings_ keeps the old caption
  // and source and onApply is not raised.
  if (gSourceFits && !gSourceFits(source)) {
    if (ShowMessage) ShowMessage(TooLongMessage());
    return false;
  }
  settings_.caption = caption_->text().left(TChildPanelSettings::kCaptionMax);
  // Whole entries only; a line that fits loses at most its last separator here.
  settings_.source = QString::fromStdString(TPaneSource::Cut(source.toStdString()));
  if (onApply) onApply(this);
  return true;
}

// Cancel leaves settings_ as it is, and any closing is left to onClosePanel.
void TChildSettingsDlg::Cancel() {
  if (onClosePanel) onClosePanel(this);
}

void TChildSettingsDlg::PaintContent() {
  Canvas& c = canvas();
  c.SetBrushClear();
  TTextOut text(c);
  c.SetFont(gFontName, 14, platform::gui::kWhite, FontStyle{true, false, false});
  text.set_gFontSize(14);
  text.TextToCanvas(QStringLiteral("Настройка панели отображения"),
                    RectOfSize(5, 5, width() - 10, 40), taVerticalCenter, taCenter);
  c.SetFont(gFontName, 12, platform::gui::kWhite);
  text.Margins().BoundMargins(0, 0, 5, 0);
  const QString label = QStringLiteral("Подпись панели:");
  const CanvasRect label_rect = RectOfSize(5, 50, 145, 50);
  // The label font goes below 12 only when the label would not fit the 145 x 50 box with the
  // margins set above.
  text.set_gFontSize(std::min(12, text.GetMaxFontSize(label, label_rect, taHorizontal)));
  text.TextToCanvas(label, label_rect, taVerticalCenter, taLeftJustify);
  c.SetBrush(gColor);
}
