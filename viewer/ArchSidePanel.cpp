/*
 * Lays out the side panel at fixed positions: a one-option mode selector, the open-file button, a
 * channel chooser below it and three command buttons. The command buttons are enabled only while
 * the chooser has at least one selected channel. Opening a file runs a dialog that starts in the
 * remembered folder, stores the new folder, disables the commands and hands the path to
 * onSendPathToDB. The owner is then expected to call ShowChannels. Selection changes in that
 * chooser re-enable the commands through SelectionChanged.
 */
#include "viewer/ArchSidePanel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "logging/logger_unit.h"
#include "platform/BaseDir.h"
#include "platform/gui/Fonts.h"

using platform::gui::HexColor;
using platform::gui::kWhite;

namespace {
constexpr std::string_view kArchSidePanelUnit = "BaseArchPanel";
}  // namespace

// The command buttons start at top 410, just below the chooser, which ShowChannels places from 85
// with height 320, ending at 405.
TSidePanel::TSidePanel(QWidget* owner)
    : TArchView_Widget_panel(owner),
      btnOpenFile({5, 40, 245, 80}),
      btnRunQuery({5, 410, 245, 450}),
      btnRunPrintDlg({5, 455, 245, 495}),
      btnExportCsv({5, 500, 245, 540}) {
  gColor = ThemeColors[0];
  FSelectRegim_panel = new TMultiButtonPanel(this, QStringLiteral("Файл"));
  FSelectRegim_panel->gAutoSize = false;
  FSelectRegim_panel->setGeometry(5, 5, 240, 30);
  FSelectRegim_panel->Arrange();
  // Any index change selects F_FILE, the only mode the selector offers here.
  FSelectRegim_panel->onChangeIndex = [this](TMultiButtonPanel* m) {
    FRegim = F_FILE;
    if (onChangeRegim) onChangeRegim(FRegim);
  };
  btnOpenFile.gCaption = QStringLiteral("Открыть файл");
  btnRunQuery.gCaption = QStringLiteral("Просмотр архива");
  btnRunPrintDlg.gCaption = QStringLiteral("Диалог печати");
  btnExportCsv.gCaption = QStringLiteral("Экспорт в CSV");
  for (TDT_btn* b : {&btnOpenFile, &btnRunQuery, &btnRunPrintDlg, &btnExportCsv})
    b->set_gColorStyle(cmBlue);
  // The commands stay off until channels are chosen for an open file.
  btnRunQuery.gEnabled = btnRunPrintDlg.gEnabled = btnExportCsv.gEnabled = false;
}

TSidePanel::~TSidePanel() = default;

QString TSidePanel::FileFilter() { return QStringLiteral("Файл архива Ф5310 (*.rad *.RAD)"); }

// The path is relative, so it resolves against the working directory. A missing file, an empty
// line or a folder that no longer exists all fall back to platform::BaseDir().
QString TSidePanel::LastFolder() {
  QFile f(QStringLiteral("settings/last_db_dir.ini"));
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QString dir = QString::fromUtf8(f.readLine()).trimmed();
    if (!dir.isEmpty() && QDir(dir).exists()) return dir;
  }
  return QString::fromStdString(platform::BaseDir());
}

void TSidePanel::StoreLastFolder(const QString& file_path) {
  // Creates the folder first so the open below can succeed on a first run. A failed open is only
  // logged.
  QDir().mkpath(QStringLiteral("settings"));
  QFile f(QStringLiteral("settings/last_db_dir.ini"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    LogWarning(kArchSidePanelUnit, "StoreLastFolder", "settings/last_db_dir.ini cannot be written");
    return;
  }
  // Stores the folder of the chosen file, not the file itself.
  f.write(QFileInfo(file_path).absolutePath().toUtf8());
  f.write("\n");
}

void TSidePanel::OpenFileDialog() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть файл архива"),
                                                    LastFolder(), FileFilter());
  // A cancelled dialog returns an empty path and changes nothing.
  if (path.isEmpty()) return;
  // Disables the commands before the callback so they cannot act on the previous file's chooser.
  btnRunQuery.gEnabled = btnRunPrintDlg.gEnabled = btnExportCsv.gEnabled = false;
  StoreLastFolder(path);
  update();
  if (onSendPathToDB) onSendPathToDB(path);
}

void TSidePanel::ShowChannels(const QString& items, Texec_task* out, const Texp_channels* in) {
  // Deletes any earlier chooser, so at most one exists and it points at the current file's task
  // and channels.
  HideChannels();
  FChannelsSelect = new TBuildGroupPanel(this, 8, items, out, in);
  FChannelsSelect->gCaption = QStringLiteral("Выбор каналов");
  FChannelsSelect->setGeometry(0, 85, width(), 320);
  FChannelsSelect->onChangeSelected = [this](TBuildGroupPanel*) { SelectionChanged(); };
  FChannelsSelect->show();
  // Sets the buttons from the selection already held in out, since no change signal fires for it.
  SelectionChanged();
}

void TSidePanel::HideChannels() {
  delete FChannelsSelect;
  FChannelsSelect = nullptr;
  btnRunQuery.gEnabled = btnRunPrintDlg.gEnabled = btnExportCsv.gEnabled = false;
  update();
}

void TSidePanel::SelectionChanged() {
  // A missing chooser counts as no selection.
  const bool any = FChannelsSelect != nullptr && FChannelsSelect->gSelCount() > 0;
  btnRunQuery.gEnabled = btnRunPrintDlg.gEnabled = btnExportCsv.gEnabled = any;
  update();
}

void TSidePanel::PaintArch() {
  Canvas& c = canvas();
  c.SetFont(platform::gui::kTahomaFamily, 12, kWhite);
  // Disabled buttons are drawn by hand in grey rather than by their own Paint.
  for (const TDT_btn* b : {&btnOpenFile, &btnRunQuery, &btnRunPrintDlg, &btnExportCsv}) {
    if (b->gEnabled) {
      b->Paint(c, 5);
    } else {
      c.SetBrush(HexColor(0x5D6D7E));
      c.SetPen(HexColor(0x85929E), 1);
      c.RoundRect(b->gRect, 5);
      c.SetBrushClear();
      c.SetFontColor(HexColor(0xAEB6BF));
      TextIn(PanelText(), b->gCaption, b->gRect, taVerticalCenter, taCenter);
      c.SetFontColor(kWhite);
    }
  }
}

void TSidePanel::MouseMove(int x, int y, bool held) {
  bool repaint = false;
  for (TDT_btn* b : {&btnOpenFile, &btnRunQuery, &btnRunPrintDlg, &btnExportCsv})
    b->CatchCursor(x, y, repaint);
  if (repaint) update();
}

void TSidePanel::MouseUp(TMouseButton button, int x, int y) {
  if (button != mbLeft) return;
  // Only the first hit button in this order acts on a release.
  if (btnOpenFile.Hit(x, y))
    OpenFileDialog();
  else if (btnRunQuery.Hit(x, y) && onRunQuery)
    onRunQuery();
  else if (btnRunPrintDlg.Hit(x, y) && onRunPrintDlg)
    onRunPrintDlg();
  else if (btnExportCsv.Hit(x, y) && btnExportCsv.gEnabled && onExportCsv)
    onExportCsv();
}
