// The window's toolbars and their dispatcher, the archive viewer in place of the workspace, and
// the side panel with its device actions; the device, screen and data dialogs belong to the
// controllers the actions forward to.
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "logging/logger_unit.h"
#include "platform/Cp1251.h"
#include "shell/ConnectionController.h"
#include "shell/DownloadController.h"
#include "shell/MainToolBar.h"
#include "shell/ScreenController.h"
#include "shell/Unit1.h"
#include "viewer/BaseArchPanel.h"
#include "viewer/ViewerEntry.h"
#include "workspace/BasePanel.h"
#include "workspace/DataPanel.h"

namespace {

// The unit name used in this file's log lines.
constexpr std::string_view kUnit1DevicesUnit = "Unit1";

// Keeps a child covering its parent (the toolbars over the tool strip).
class TCoverFilter : public QObject {
 public:
  // The filter is parented to the strip and freed with it.
  TCoverFilter(QWidget* parent, QWidget* child) : QObject(parent), child_(child) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // On each resize of the strip the bar is stretched over it; returning false lets the strip
    // handle the event as well.
    if (event->type() == QEvent::Resize)
      child_->setGeometry(0, 0, Parent()->width(), Parent()->height());
    return false;
  }

 private:
  QWidget* Parent() const { return static_cast<QWidget*>(parent()); }
  QWidget* child_;
};

}  // namespace

void TForm1::CreateDevicePanels() {
  // Toolbars over the tool strip; the archive toolbar waits hidden for the archive viewer.
  FMainBar = new TMainToolBar(FToolStrip, icons_main_tool_bar);
  FArchBar = new TArchToolBar(FToolStrip, icon_arch_tool_bar);
  FArchBar->hide();
  for (QWidget* bar : {static_cast<QWidget*>(FMainBar), static_cast<QWidget*>(FArchBar)})
    FToolStrip->installEventFilter(new TCoverFilter(FToolStrip, bar));
  FMainBar->FToolBarAction = [this](TMainToolBar*, TMainToolBarAction a) { ToolBarAction(a); };
  FArchBar->FToolBarAction = [this](TArchToolBar*, TArchToolBarAction a) { ArchToolBarAction(a); };
  // Undo stays off until the workspace reports a cut through FCanUndoCut.
  FMainBar->set_gUndoBtnEnabled(false);
  // RefreshToolBar puts the screen name on the main toolbar, so the strip's label is no longer
  // needed.
  if (FScreenLabel) FScreenLabel->hide();

  FSide = new TDataPanel(FClientArea);
  // The side panel is 16 wider than a device row.
  FSide->setFixedWidth(TDeviceControlPanel::kWidth + 16);
  // Index 0 puts the side panel left of the workspace and the archive viewer in the client area's
  // row.
  static_cast<QHBoxLayout*>(FClientArea->layout())->insertWidget(0, FSide);
  FSide->FOnAddNew = [this] { FConnections->OpenConnectPanel(); };
  FSide->FDevAction = [this](int id, bool state, TDevAction a) {
    RunCommand("DevAction", [&] { DevAction(id, state, a); });
  };

  // The controllers are made last, and see the window only through its TDialogHost side.
  shell::TDialogHost& host = *this;
  FConnections = std::make_unique<shell::TConnectionController>(host);
  FScreens = std::make_unique<shell::TScreenController>(host);
  FDownloads = std::make_unique<shell::TDownloadController>(host);
}

TMainToolBar* TForm1::MainToolBar() const { return FMainBar; }
TArchToolBar* TForm1::ArchToolBar() const { return FArchBar; }
TDataPanel* TForm1::SidePanel() const { return FSide; }

void TForm1::SetDialogOpen(bool open) {
  // SetControlsEnabled does not cover the side panel, so it is switched here as well.
  SetControlsEnabled(!open);
  if (FSide) FSide->setEnabled(!open);
}

// --- The controllers' dialogs, as the window's callers know them ---

TConnectPanel* TForm1::ConnectPanel() const {
  // The controllers exist only after CreateDevicePanels; before that these getters give nullptr.
  return FConnections ? FConnections->ConnectPanel() : nullptr;
}
TEditTCPConnDlg* TForm1::EthEditDialog() const {
  return FConnections ? FConnections->EthEditDialog() : nullptr;
}
TInfoDevDlg* TForm1::InfoDialog() const {
  return FConnections ? FConnections->InfoDialog() : nullptr;
}
void TForm1::CancelOpenDialogs() {
  if (FConnections) FConnections->CancelOpenDialogs();
}

TViewSourceDlg* TForm1::SourceDialog() const {
  return FScreens ? FScreens->SourceDialog() : nullptr;
}
TScreenSettingsDlg* TForm1::ScreenDialog() const {
  return FScreens ? FScreens->ScreenDialog() : nullptr;
}
// These forward without a check, so they need CreateDevicePanels to have run.
void TForm1::OpenScreenDialog() { FScreens->OpenScreenDialog(); }
void TForm1::OpenSourceDialog(TChildPanel* pane) { FScreens->OpenSourceDialog(pane); }

TRemoteExpPanel* TForm1::RemoteDialog() const {
  return FDownloads ? FDownloads->RemoteDialog() : nullptr;
}
TBase_export_panel* TForm1::FileConversionPanel() const {
  return FDownloads ? FDownloads->FileConversionPanel() : nullptr;
}
TAboutPanel* TForm1::AboutPanel() const { return FDownloads ? FDownloads->AboutPanel() : nullptr; }
void TForm1::CloseRemoteDialog() {
  if (FDownloads) FDownloads->CloseRemoteDialog();
}
void TForm1::OpenFileConversion(bool archive, const QString& path) {
  FDownloads->OpenFileConversion(archive, path);
}
void TForm1::ShowAboutPanel() { FDownloads->ShowAboutPanel(); }

// --- Toolbar dispatcher ---

void TForm1::ToolBarAction(int action) {
  // With no workspace every toolbar action is ignored.
  if (!myBP) return;
  TMainToolBar& bar = *FMainBar;
  switch (action) {
    case MTB_SHOW_SIDE:
      // For example, a panel shown before the toggle reads true here and is hidden.
      FSide->setVisible(!bar.gShowSidePanel());  // the flag toggles after the action
      break;
    case MTB_DESIGNED_MODE:
      DesignModeOn(bar.gDesignMode());
      break;
    case MTB_ARCH_VIEW:
      OpenArchiveView();
      break;
    case MTB_ADD_SCREEN:
      // Modes 3, 1 and 2 of UpdateScreenIndicator: new, previous and next screen.
      UpdateScreenIndicator(3);
      break;
    case MTB_SCREEN_EDIT:
      OpenScreenDialog();
      break;
    case MTB_PREV_SCREEN:
      UpdateScreenIndicator(1);
      break;
    case MTB_NEXT_SCREEN:
      UpdateScreenIndicator(2);
      break;
    case MTB_CHILD_TOOL:
      myBP->ShowHideChildToolBar(bar.gChildTool());
      break;
    case MTB_CLEAR_SCREEN:
      // Only an answer of Ok clears; Cancel leaves the screen and the undo button as they were.
      if (AskOkCancel(QStringLiteral("Вы действительно хотите очистить текущий экран?"))) {
        myBP->ClearScreen(myBP->gCurScreenId());
        bar.set_gUndoBtnEnabled(false);  // clearing drops the undo record
      }
      break;
    case MTB_UNDO_CUT:
      myBP->DoUndoCut();
      break;
  }
}

// --- Archive viewer ---

TBaseArchPanel* TForm1::ArchViewer() const { return FArchView; }

TBaseArchPanel* TForm1::OpenArchiveView(const QString& path) {
  // A second call reuses the open viewer and only opens `path` in it.
  if (!FArchView) {
    LogInfo(kUnit1DevicesUnit, "ToolBarAction", "archive view open");
    FSide->hide();
    if (myBP) myBP->hide();
    auto* v = new TBaseArchPanel(FClientArea);
    v->onExportCsv = [this](const TShownPart& part) { FDownloads->OpenShownExport(part); };
    static_cast<QHBoxLayout*>(FClientArea->layout())->addWidget(v, 1);
    v->set_gViewEnabled(false);
    v->show();
    FArchView = v;
    FMainBar->hide();
    // The archive toolbar's side panel flag starts as shown each time the viewer opens.
    FArchBar->set_gShowSidePanel(true);
    FArchBar->show();
    // Above the hidden main toolbar in the strip.
    FArchBar->raise();
  }
  // Without a path the viewer opens with no file shown.
  if (!path.isEmpty()) viewer::ShowArchiveFile(*FArchView, path);
  FArchView->setFocus();
  return FArchView;
}

void TForm1::ArchToolBarAction(int action) {
  TBaseArchPanel* v = ArchViewer();
  if (!v) return;
  switch (action) {
    case ATB_SHOW_SIDE:
      v->set_gShowSidePanel(!v->gShowSidePanel());
      break;
    case ATB_CLOSE:
      LogInfo(kUnit1DevicesUnit, "ArchToolBarAction", "archive view closed");
      // Cleared before the delete, so ArchViewer never hands out the freed viewer.
      FArchView = nullptr;
      delete v;  // closes the archive file; it was only read
      // The side panel comes back as the main toolbar's flag says, not as it was before the viewer
      // hid it.
      FSide->setVisible(FMainBar->gShowSidePanel());
      if (myBP) myBP->show();
      FArchBar->hide();
      FMainBar->show();
      break;
  }
}

void TForm1::RefreshToolBar() {
  if (!myBP) return;
  TMainToolBar& bar = *FMainBar;
  bar.set_gCurScreenName(ScreenIndicatorText());
  const int cur = myBP->gCurScreenId();
  // Traced with FScreenCount 4: at 1 previous is off and next on, at 2 both are on, at 3 next is
  // off, and at 0 previous, next and clear are all off.
  bar.set_gPrevBtnEnabled(cur > 1);
  bar.set_gNextBtnEnabled(cur != 0 && cur + 1 < myBP->FScreenCount);
  bar.set_gDesignMode(myBP->FDesignModeTF());
  // The solo screen cannot be cleared; undo belongs to design mode.
  bar.set_gClearBtnEnabled(cur >= 1);
  bar.set_gUndoBtnVisible(myBP->FDesignModeTF());
}

// --- Workspace events towards the side panel ---

void TForm1::InstallDeviceEvents() {
  if (!myBP) return;
  TBasePanel& bp = *myBP;
  // Each chained handler runs the one already installed first, so installing these keeps the
  // workspace's own handlers.
  auto chain = [](TBasePanel::TReportEvent first, TBasePanel::TReportEvent then) {
    return [first = std::move(first), then = std::move(then)](const TLinkReport& r) {
      if (first) first(r);
      then(r);
    };
  };
  bp.FReciveConnectionState = chain(bp.FReciveConnectionState, [this](const TLinkReport& r) {
    // Only reports for ids from 1 reach the side panel rows.
    if (r.dev_id >= 1) FSide->SetConnectionState(r.dev_id, r.connected);
  });
  bp.FReciveReadingState = chain(bp.FReciveReadingState, [this](const TLinkReport& r) {
    if (r.dev_id >= 1) FSide->SetReadingState(r.dev_id, r.reading);
  });
  bp.FReciveDeviceInf = chain(bp.FReciveDeviceInf, [this](const TLinkReport& r) {
    // An answer to a probe is consumed by the connection controller and updates no row.
    if (FConnections->ProbeAnswered(r)) return;
    if (r.dev_id < 1) return;
    FSide->UpdateDevSerial(r.dev_id, QString::fromStdString(platform::Cp1251ToUtf8(r.serial)));
    FConnections->DeviceAnswered(r.dev_id);
  });
  bp.FProbeFailed =
      chain(bp.FProbeFailed, [this](const TLinkReport& r) { FConnections->ProbeFailed(r); });
  auto changed = bp.FWorkspaceChanged;
  // The earlier handler is captured by value and still runs before the side panel is synced.
  bp.FWorkspaceChanged = [this, changed] {
    if (changed) changed();
    SyncSidePanel();
  };
  auto screen = bp.FChangeScreen;
  bp.FChangeScreen = [this, screen] {
    if (screen) screen();
    RefreshToolBar();
  };
  // Any cut the workspace reports enables undo; clearing a screen disables it again.
  bp.FCanUndoCut = [this] { FMainBar->set_gUndoBtnEnabled(true); };
  bp.FonSourceShow = [this](TChildPanel* pane) { OpenSourceDialog(pane); };
  // The dialogs belong to the workspace they were opened on.
  FScreens->WorkspaceReplaced();
  FConnections->WorkspaceReplaced();
  // Brings the side panel and the toolbar into line with the workspace just installed.
  SyncSidePanel();
  RefreshToolBar();
}

void TForm1::SyncSidePanel() {
  if (!myBP) return;
  TDataPanel& side = *FSide;
  const auto& devices = myBP->Devices();
  // Rows follow the device table: one per device, by id, in table order.
  bool same = side.FdevCount() == static_cast<int>(devices.size());
  for (int i = 0; same && i < side.FdevCount(); ++i)
    same = side.RowAt(i)->FId == devices[static_cast<size_t>(i)].deviceID;
  if (!same) {
    side.Clear();
    // Rebuilt rows start with `false`; the loop below then sets each row's states.
    for (const TDeviceID& d : devices)
      side.AddDeviceToList(QString::fromStdString(platform::Cp1251ToUtf8(d.Serial)), d.deviceID,
                           false, d.conn_type);
  }
  for (const TDeviceID& d : devices) {
    // A logger added while not answering gets its serial number once it answered.
    side.UpdateDevSerial(d.deviceID, QString::fromStdString(platform::Cp1251ToUtf8(d.Serial)));
    const TDevIndexPath path = myBP->Get_Dev_ID(d.deviceID);
    // No sub index with a main index: the device has its own TCP link and its states come from it.
    // With both indices it is shown connected; with no main index nothing is set.
    if (path.sub_index < 0 && path.main_index >= 0) {
      // With no link at that index the row's states stay as they are.
      if (const TTCPThread* link = myBP->TcpLink(path.main_index)) {
        side.SetConnectionState(d.deviceID, link->ConnectionTF());
        side.SetReadingState(d.deviceID, link->ReadingTF());
      }
    } else if (path.main_index >= 0) {
      side.SetConnectionState(d.deviceID, true);
    }
  }
}

// --- Device actions 0, 1, 4, 5, 6 ---

void TForm1::DevAction(int id, bool state, int action) {
  if (!myBP) return;
  switch (action) {
    case DA_CONNECT:
      myBP->SetConnectionState(id, state);
      break;
    case DA_READING:
      myBP->SetReadingState(id, state);
      // The side panel shows the new reading state at once, without waiting for the link's report.
      FSide->SetReadingState(id, state);
      break;
    case DA_INFO:
      FConnections->ShowDevConnectionInfo(id);
      break;
    case DA_RECONNECT:
      FConnections->OpenEthEditDialog(id);
      break;
    case DA_DELETE:
      RemoveDevice(id);
      break;
    case DA_ARCHIVE:
    case DA_JOURNAL:
      // true asks for the archive, false for the journal.
      FDownloads->RequestOfData(id, action == DA_ARCHIVE);
      break;
    // Other action numbers are ignored.
    default:
      break;
  }
}

void TForm1::RemoveDevice(int id) {
  // Nothing that holds the device may stay open.
  FConnections->DeviceRemoving(id);
  // The workspace takes id − 1, so device 3 is removed as 2.
  if (!myBP->RemoveDev(id - 1)) {
    // On failure the side panel keeps the device's row.
    ShowMessage(QStringLiteral("Не удалось удалить прибор: подробности в журнале программы"));
    return;
  }
  // The resync drops the removed device's row.
  SyncSidePanel();
}
