/*
 * Shows the stored connection string in an editable line between a hint and a red status label,
 * and on Apply saves it through history::SaveConninfo.
 */
#include "shell/PgHistoryDlg.h"

#include <QLabel>
#include <QLineEdit>

#include "history/PgSettings.h"

TPgHistoryDlg::TPgHistoryDlg(QWidget* owner) : TBaseSettingsDlg(owner) {
  SetCaption(QStringLiteral("Центральный архив PostgreSQL"));
  hint_ = new QLabel(
      QStringLiteral("Строка подключения libpq, например: host=server dbname=korvalis user=ops.\n"
                     "Пароль хранится в файле паролей PostgreSQL (~/.pgpass), не в строке.\n"
                     "Пустая строка отключает отправку."),
      this);
  hint_->setWordWrap(true);
  edit_ = new QLineEdit(QString::fromStdString(history::LoadConninfo()), this);
  edit_->setObjectName(QStringLiteral("edConninfo"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("lbPgStatus"));
  status_->setWordWrap(true);
  status_->setStyleSheet(QStringLiteral("color: #C00000"));
}

void TPgHistoryDlg::Apply() {
  std::string error;
  // Only a saved or cleared string reaches the base Apply; each refusal writes its reason into the
  // status label and returns, so the dialog stays as it is.
  switch (history::SaveConninfo(edit_->text().toStdString(), &error)) {
    case history::TSaveResult::kSaved:
    case history::TSaveResult::kCleared:
      TBaseSettingsDlg::Apply();
      return;
    case history::TSaveResult::kHasPassword:
      status_->setText(
          QStringLiteral("Строка содержит пароль. Программа не хранит пароли: уберите его из "
                         "строки и укажите в файле паролей PostgreSQL (~/.pgpass)."));
      return;
    case history::TSaveResult::kInvalid:
      status_->setText(QStringLiteral("Строка подключения не разобрана: ") +
                       QString::fromStdString(error));
      return;
    case history::TSaveResult::kWriteFailed:
      status_->setText(QStringLiteral("Не удается сохранить настройку: ") +
                       QString::fromStdString(error));
      return;
  }
}

void TPgHistoryDlg::ResizeHandler() {
  TBaseSettingsDlg::ResizeHandler();
  const int w = width() - 10;
  hint_->setGeometry(5, 45, w, 60);
  edit_->setGeometry(5, 110, w, 26);
  // The status label takes the height left between the edit and the button row, less a 10 px
  // margin.
  status_->setGeometry(5, 140, w, height() - 140 - kButtonHeight - 10);
}
