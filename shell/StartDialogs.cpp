/*
 * Two helpers make a themed caption and a framed radio group, and three dialogs are built from
 * them. The settings base wires Apply and Cancel to its virtual Apply and Close, which forward to
 * the callbacks, and on each resize it lays out the caption and the buttons again. The start
 * parameters dialog lets its radio groups write into its own copy of the settings. The choice
 * dialog reports the pressed button's index through FSelectWay.
 */
#include "shell/StartDialogs.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/ColorCollections.h"

namespace {

// Indices into ThemeColors.
constexpr int kBackground = 0;  // theme entries
constexpr int kLightText = 1;

// The colour as a style sheet value in "#rrggbb" form.
QString Css(TColor c) { return platform::gui::ToQColor(c).name(); }

QLabel* MakeCaption(QWidget* owner, int point_size) {
  auto* label = new QLabel(owner);
  label->setAlignment(Qt::AlignCenter);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(point_size);
  label->setFont(font);
  // The caption's text takes the theme's light text colour, to read over the theme background the
  // dialogs paint.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Css(ThemeColors[kLightText])));
  return label;
}

// A framed group of radio buttons with a title, one per text, the one at `checked` selected;
// `choose` gets the index of a newly selected button.
QGroupBox* MakeRadioGroup(QWidget* owner, const QString& title, std::initializer_list<QString> texts,
                          int checked, QRadioButton** out, std::function<void(int)> choose) {
  auto* box = new QGroupBox(title, owner);
  box->setStyleSheet(QStringLiteral("QGroupBox, QRadioButton { color: %1; }")
                         .arg(Css(ThemeColors[kLightText])));
  auto* layout = new QVBoxLayout(box);
  // The button group, owned by the box, makes the buttons exclusive and gives each the id of its
  // position, so idClicked reports that index.
  auto* group = new QButtonGroup(box);
  int index = 0;
  for (const QString& text : texts) {
    auto* button = new QRadioButton(text, box);
    // A `checked` outside the range of the texts leaves no button selected.
    button->setChecked(index == checked);
    group->addButton(button, index);
    layout->addWidget(button);
    // `out` needs one slot per text: regime_ has 3 for three texts, save_ has 2 for two.
    out[index++] = button;
  }
  // idClicked comes from clicks only, not from the setChecked above, so building the group never
  // calls `choose`.
  QObject::connect(group, &QButtonGroup::idClicked, box, std::move(choose));
  return box;
}

}  // namespace

TBaseSettingsDlg::TBaseSettingsDlg(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[kBackground];
  caption_ = MakeCaption(this, 14);
  apply_ = new QPushButton(QStringLiteral("Применить"), this);
  apply_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  QObject::connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { Close(); });
}

void TBaseSettingsDlg::set_gApplyEnabled(bool enabled) { apply_->setEnabled(enabled); }

void TBaseSettingsDlg::SetCaption(const QString& caption) {
  gCaption = caption;
  caption_->setText(caption);
}

void TBaseSettingsDlg::ButtonLayout() {
  // With a 400 × 320 dialog: top = 320 − 30 − 5 = 285, Apply at x 295, Cancel at x 190, ending at
  // 290, 5 px left of Apply.
  const int top = height() - kButtonHeight - 5;
  apply_->setGeometry(width() - kButtonWidth - 5, top, kButtonWidth, kButtonHeight);
  cancel_->setGeometry(width() - 2 * kButtonWidth - 10, top, kButtonWidth, kButtonHeight);
}

void TBaseSettingsDlg::Apply() {
  if (FonApply) FonApply(this);
}

void TBaseSettingsDlg::Close() {
  if (FonClosePanel) FonClosePanel(this);
}

void TBaseSettingsDlg::ResizeHandler() {
  // The base handler runs first; then the caption strip, 40 high across the width less 5 on each
  // side, and the buttons.
  TWidget_panel::ResizeHandler();
  caption_->setGeometry(5, 5, width() - 10, 40);
  ButtonLayout();
}

TStartSettingsDlg::TStartSettingsDlg(QWidget* owner, const TAppStartSett& current)
    : TBaseSettingsDlg(owner), sett_(current) {
  // Button ids 0 to 2 are the start_regime values, so the initial check and each click map
  // directly.
  regime_group_ = MakeRadioGroup(
      this, QStringLiteral("Сценарий загрузки"),
      {QStringLiteral("Загрузка текущей конфигурации"), QStringLiteral("Загрузка чистой конфигурации"),
       QStringLiteral("Выбор варианта загрузки при старте")},
      current.start_regime, regime_.data(),
      [this](int id) { sett_.start_regime = static_cast<uint8_t>(id); });
  regime_group_->setGeometry(5, 45, 380, 160);
  save_group_ = MakeRadioGroup(
      this, QStringLiteral("Сохранение настроек"),
      {QStringLiteral("Автосохранение настроек"), QStringLiteral("Ручное сохранение")},
      current.config_save, save_.data(),
      [this](int id) { sett_.config_save = static_cast<uint8_t>(id); });
  // Placed 10 below the regime group: 45 + 160 + 10 = 215.
  save_group_->setGeometry(5, 45 + 160 + 10, 320, 105);
}

TSelectStartCGFDlg::TSelectStartCGFDlg(QWidget* owner) : TWidget_panel(owner) {
  gColor = ThemeColors[kBackground];
  caption_ = MakeCaption(this, 12);
  caption_->setText(QStringLiteral("Выбор конфигурации для запуска"));
  const QString texts[3] = {QStringLiteral("Запуск текущей конфигурации"),
                            QStringLiteral("Запуск пустой конфигурации"),
                            QStringLiteral("Выбор файла конфигурации")};
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(12);
  for (int i = 0; i < 3; ++i) {
    buttons_[i] = new QPushButton(texts[i], this);
    buttons_[i]->setFont(font);
    QObject::connect(buttons_[i], &QPushButton::clicked, this, [this, i] {
      if (FSelectWay) FSelectWay(this, i);
    });
  }
}

void TSelectStartCGFDlg::ResizeHandler() {
  TWidget_panel::ResizeHandler();
  caption_->setGeometry(5, 5, width() - 10, 30);
  // Rows of 30 under the caption: y is 35, 65 and 95 for buttons 0, 1 and 2.
  for (int i = 0; i < 3; ++i) buttons_[i]->setGeometry(5, 35 + 30 * i, width() - 10, 30);
}
