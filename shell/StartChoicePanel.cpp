/*
 * Builds a raised frame of three stacked buttons, each reporting its index through onChoice, and
 * places itself at 100, 100 with the header's fixed size.
 */
#include "shell/StartChoicePanel.h"

#include <QPushButton>
#include <QVBoxLayout>

TStartChoicePanel::TStartChoicePanel(QWidget* owner) : QFrame(owner) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  const QString texts[] = {QStringLiteral("Запуск текущей конфигурации"),
                           QStringLiteral("Запуск пустой конфигурации"),
                           QStringLiteral("Выбор файла конфигурации")};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(texts[i], this);
    layout->addWidget(b);
    buttons_[static_cast<size_t>(i)] = b;
    // The index is captured by value, so each button keeps its own; with no onChoice set a click
    // does nothing.
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (onChoice) onChoice(i);
    });
  }
  setGeometry(100, 100, kWidth, kHeight);
}
