#pragma once
// The central history's connection string, edited in a small settings dialog drawn inside the
// main window. It is kept in settings/pg_history.ini (never with a password).
#include "shell/StartDialogs.h"

class QLabel;
class QLineEdit;

class TPgHistoryDlg : public TBaseSettingsDlg {
 public:
  // Starts with the stored connection string.
  explicit TPgHistoryDlg(QWidget* owner);

  QLineEdit* ConninfoEdit() const { return edit_; }
  QLabel* StatusLabel() const { return status_; }

 protected:
  // Stores the string; a refused one keeps the dialog open with the reason.
  void Apply() override;
  void ResizeHandler() override;

 private:
  QLabel* hint_;
  QLineEdit* edit_;
  QLabel* status_;
};
