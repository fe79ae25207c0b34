// Journeys through the archive viewer in the main window, as a person takes them: mouse clicks
// on the buttons where they are drawn, keys to the focused widget, and the program's own dialogs
// (page-count question, PDF file dialog, progress, messages) answered as a user answers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JourneyFixture.h"
#include "TempHome.h"
#include "archive_db/fixture/archive_fixture.h"
#include "shell/Unit1.h"
#include "logging/logger_unit.h"
#include "tests/widgets/WidgetTestUtil.h"
#include "viewer/BaseArchPanel.h"


namespace {

constexpr int32_t kStart = 1'772'352'000;  // 2026-03-01 08:00:00

// One channel at 1 s for `seconds` seconds.
fixture::ArchiveContent Archive(int seconds) {
  fixture::ArchiveContent a;
  a.revisions = {{1, 1, 0, "Давление", "МПа", 0, 400, 0, 1}};
  fixture::Segment s;
  s.create_sec = kStart;
  s.close_sec = kStart + seconds;
  for (int i = 0; i < seconds; ++i) s.samples.push_back(i % 4000);
  a.segments = {s};
  return a;
}

QPoint Centre(const CanvasRect& r) {
  return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// A key pressed and released on the widget that has the keyboard focus.
void PressKey(int key) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Answers the modal dialogs the program opens while a synchronous command runs: each turn of
// the event loop looks at the dialog on top and hands it to `answer`.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget(); w != nullptr && w->isVisible())
        answer_(w);
    });
    timer_.start(0);  // every turn of the loop, so no dialog waits on a clock
  }

 private:
  std::function<void(QWidget*)> answer_;
  QTimer timer_;
};

void ClickButton(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  widget_test::Click(*b);
}

class ViewerJourney : public journey::WindowFixture {
 protected:
  TBaseArchPanel& OpenViewer(int seconds) {
    const std::string path = home_.file("a.rad");
    EXPECT_TRUE(fixture::WriteArchive(path, Archive(seconds), {}));
    OpenWindow({.show = false});
    form_->resize(1280, 800);
    form_->show();
    TBaseArchPanel* v = form_->OpenArchiveView(QString::fromStdString(path));
    EXPECT_NE(v, nullptr);
    EXPECT_TRUE(v->DBConnectionOn());
    widget_test::RunEventLoopOnce();
    return *v;
  }
  // The print panel from the middle bar's print button (from the cursor on).
  TPrintDlgPanel& OpenPrint(TBaseArchPanel& v) {
    v.ToStart();
    widget_test::Click(v.Mid(), Centre(v.Mid().Button(TMidPanel::btnToPrint).gRect));
    EXPECT_TRUE(v.Print().isVisible());
    return v.Print();
  }
  static QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(program), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
  }
};

}  // namespace

// "Печать все" with no printer set up: the page-count question, then the file dialog with
// nothing over it, then the pages with their progress; a real PDF of every page comes out.
// Cancelled at the second page, the program says how many pages were printed.
TEST_F(ViewerJourney, PrintAllToAPdfWithTheFileDialogAndACancel) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is set up here";
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "poppler-utils not installed";
  // 12000 s at 200 %: 3203 rows a page, four pages.
  TBaseArchPanel& v = OpenViewer(12000);
  TPrintDlgPanel& p = OpenPrint(v);
  p.ModelSett().scale = 2;
  const QString pdf = QString::fromStdString(home_.file("all.pdf"));

  std::vector<QString> seen;  // what the user met, in order
  bool progress_over_file_dialog = false;
  bool cancel_at_second_page = false;
  QString warning;
  DialogAnswerer answer([&](QWidget* w) {
    if (auto* fd = qobject_cast<QFileDialog*>(w)) {
      seen.push_back(QStringLiteral("file"));
      // No progress dialog waits behind it to pop up over it.
      progress_over_file_dialog |= !p.findChildren<QProgressDialog*>().isEmpty();
      // The name typed into the name field, then Enter.
      auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setFocus();
      name->setText(pdf);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(name, &enter);
    } else if (auto* pd = qobject_cast<QProgressDialog*>(w)) {
      if (seen.empty() || seen.back() != QStringLiteral("progress"))
        seen.push_back(QStringLiteral("progress"));
      if (cancel_at_second_page && pd->value() >= 1) ClickButton(pd->findChild<QPushButton*>());
    } else if (auto* mb = qobject_cast<QMessageBox*>(w)) {
      if (mb->icon() == QMessageBox::Question) {
        seen.push_back(QStringLiteral("question"));
        ClickButton(mb->button(QMessageBox::Yes));
      } else {
        seen.push_back(QStringLiteral("message"));
        warning = mb->text();
        ClickButton(mb->button(QMessageBox::Ok));
      }
    }
  });

  widget_test::Click(p, Centre(p.BtnPrintAll().gRect));
  EXPECT_FALSE(progress_over_file_dialog);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], QStringLiteral("question"));
  EXPECT_EQ(seen[1], QStringLiteral("file"));
  EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
  const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4\\b"))))
      << info.toStdString();
  const QString first = Run(QStringLiteral("pdftotext"),
                            {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(first.contains(QStringLiteral("01.03.26 08:00:00"))) << first.toStdString();
  const QString last = Run(QStringLiteral("pdftotext"),
                           {QStringLiteral("-f"), QStringLiteral("4"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(last.contains(QStringLiteral("01.03.26 11:19:59"))) << last.toStdString();

  // Again, cancelled from the progress dialog once the first page is out.
  seen.clear();
  QFile::remove(pdf);
  cancel_at_second_page = true;
  widget_test::Click(p, Centre(p.BtnPrintAll().gRect));
  // The cancel lands after the first page or, when the dialog shows a turn later, the second.
  const QRegularExpressionMatch said =
      QRegularExpression(QStringLiteral("^напечатано ([12]) из 4 страниц$")).match(warning);
  ASSERT_TRUE(said.hasMatch()) << warning.toStdString();
  EXPECT_EQ(seen.back(), QStringLiteral("message"));
  EXPECT_TRUE(Run(QStringLiteral("pdfinfo"), {pdf})
                  .contains(QRegularExpression(QStringLiteral("Pages:\\s+") + said.captured(1) +
                                               QStringLiteral("\\b"))));
}

// The time dialog open over the viewer: arrow, page, Home and End keys move nothing behind it;
// Escape closes it; a time chosen on its wheel and Enter move the cursor there.
TEST_F(ViewerJourney, KeysWhileTheTimeDialogIsOpenMoveNothingBehindIt) {
  TBaseArchPanel& v = OpenViewer(600);
  form_->activateWindow();
  QApplication::setActiveWindow(form_.get());
  v.setFocus();
  PressKey(Qt::Key_Home);
  const int32_t start = v.DB()->GetgCurTime().sec_t;
  PressKey(Qt::Key_Right);
  const int32_t moved = v.DB()->GetgCurTime().sec_t;
  ASSERT_NE(moved, start);  // the keys reach the viewer

  widget_test::Click(v.Mid(), Centre(v.Mid().Button(TMidPanel::btnSelectTime).gRect));
  TSelectTimeDlg* dlg = v.TimeDlg();
  ASSERT_NE(dlg, nullptr);
  for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Up,
                  Qt::Key_Down, Qt::Key_Home, Qt::Key_End}) {
    PressKey(key);
    EXPECT_EQ(v.DB()->GetgCurTime().sec_t, moved) << key;
    EXPECT_EQ(v.TimeDlg(), dlg);
  }
  // Focus back on the viewer itself (as a click on its frame gives): still nothing moves.
  v.setFocus();
  for (int key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End}) {
    PressKey(key);
    EXPECT_EQ(v.DB()->GetgCurTime().sec_t, moved) << key;
  }
  dlg->setFocus();
  PressKey(Qt::Key_Escape);
  EXPECT_EQ(v.TimeDlg(), nullptr);
  widget_test::RunEventLoopOnce();
  EXPECT_EQ(v.DB()->GetgCurTime().sec_t, moved);

  // A minute on, on the wheel, then Enter with the wheel still open.
  widget_test::Click(v.Mid(), Centre(v.Mid().Button(TMidPanel::btnSelectTime).gRect));
  dlg = v.TimeDlg();
  ASSERT_NE(dlg, nullptr);
  widget_test::Click(*dlg, Centre(dlg->Button(TSelectTimeDlg::kTime).gRect));
  ASSERT_NE(dlg->TimeSelect(), nullptr);
  widget_test::Click(*dlg->TimeSelect(), QPoint(5 + 40 + 20, 10));
  PressKey(Qt::Key_Return);
  widget_test::RunEventLoopOnce();
  EXPECT_EQ(v.TimeDlg(), nullptr);
  EXPECT_EQ(v.DB()->GetgCurTime().sec_t, moved + 60);
  EXPECT_TRUE(v.Chart().isEnabled());
}
