/*
 * Opens and closes the main window's data dialogs for a TDialogHost, which supplies the workspace,
 * the side panel, the dialog parent and the message box. A remote download pauses the device's
 * polling and points the workspace's download events at whichever remote dialog is open. On close
 * it stops the link, clears those events and restarts polling only if polling had been on. Each
 * dialog kind sits in one owning pointer, so a repeated request raises the open dialog instead of
 * making another. The exceptions are the about panel, which every call rebuilds, and an idle
 * conversion dialog, which gives way to a shown-part export.
 */
#include "shell/DownloadController.h"

#include "export/gui/AboutPanel.h"
#include "export/gui/Archive_export_panel.h"
#include "export/gui/Journal_export_panel.h"
#include "export/gui/Remote_arch_exp_panel.h"
#include "export/gui/Remote_jour_exp_panel.h"
#include "export/gui/download_params.h"
#include "logging/logger_unit.h"
#include "platform/Cp1251.h"
#include "shell/DialogHost.h"
#include "viewer/BaseArchPanel.h"
#include "workspace/BasePanel.h"
#include "workspace/DataPanel.h"

namespace shell {
namespace {
constexpr std::string_view kDownloadControllerUnit = "Unit1";
}  // namespace

TDownloadController::TDownloadController(TDialogHost& host) : host_(host) {}
TDownloadController::~TDownloadController() = default;

// --- Remote download ---

void TDownloadController::RequestOfData(int id, bool archive) {
  // Without a workspace there is nothing to download from, so the call does nothing.
  TBasePanel* bp = host_.Workspace();
  if (!bp) return;
  // Only one remote dialog exists at a time; a repeated request just brings it to the front,
  // whatever device or kind it asks for.
  if (remote_) {
    remote_->raise();
    return;
  }
  // The workspace asks the logger first: without a link there is no dialog.
  TDataPanel& side = *host_.SidePanel();
  // The polling state is read now but acted on only after the probe succeeds, so a refused device
  // keeps polling as before.
  const bool reading = side.GetReadingState(id);
  if (!bp->TimeRange_Remote_Export(id, archive ? T_ARCHIVE : T_JOURNALE)) {
    host_.Tell(QStringLiteral("Прибор недоступен для загрузки данных"));
    return;
  }
  // Polling stops for the whole download; resume_reading_ tells CloseRemoteDialog whether to
  // restart it, and the side panel gets its resume mark.
  resume_reading_ = reading;
  if (reading) side.SetResReadingState(id, true);
  bp->SetReadingState(id, false);
  // The device and kind are kept for CloseRemoteDialog, which runs from the dialog's close event
  // without arguments.
  exp_dev_ = id;
  remote_archive_ = archive;
  host_.SetDialogOpen(true);
  if (archive) {
    LogInfo(kDownloadControllerUnit, "RequestOfData", "Remote archive dialog open");
    remote_ = std::make_unique<TRemoteArchExpPanel>(host_.DialogParent());
  } else {
    LogInfo(kDownloadControllerUnit, "RequestOfData", "Remote journal dialog open");
    remote_ = std::make_unique<TRemoteJourExpPanel>(host_.DialogParent());
  }
  TRemoteExpPanel& dlg = *remote_;
  dlg.set_SerialNumber(platform::Cp1251ToUtf8(bp->ExportState().serial));
  dlg.SetVisibleForTimePanel(false);
  // Parameters chosen in the dialog go to whatever workspace exists when they are sent; a null
  // parameter block is ignored.
  dlg.Fsend_exp_params = [this](TRemoteExpPanel*, Tparams_for_arch_data_export* p) {
    if (TBasePanel* ws = host_.Workspace(); ws && p) ws->SetExportParams(DownloadParamsOf(*p));
  };
  dlg.onCloseExp = [this](TBase_export_panel*) { CloseRemoteDialog(); };
  // Bound only after the workspace check above, since BindDownloadEvents uses the workspace
  // without testing it.
  BindDownloadEvents();
  dlg.move(100, 50);
  dlg.show();
  dlg.raise();
}

void TDownloadController::BindDownloadEvents() {
  // The workspace hears only the link of the download and posts to this thread; the dialog
  // is looked up again for each event.
  TDownloadHandlers& h = host_.Workspace()->FDownload;
  // Range lists reach only an archive dialog; with a journal dialog open the cast fails and the
  // list is dropped.
  h.ranges = [this](const TArch_time_ranges& r) {
    if (auto* dlg = dynamic_cast<TRemoteArchExpPanel*>(RemoteDialog())) dlg->SetArchRangeList(&r);
  };
  h.range = [this](TTime_Interval r) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->ShowTimeIntervalpanel(r);
  };
  h.error = [this](const std::string& why) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->ShowDownloadError(QString::fromStdString(why));
  };
  h.progress = [this](int32_t v) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->set_gProgressVal(v);
  };
  h.caption = [this](const std::string& text) {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->set_gProgressCap(QString::fromStdString(text));
  };
  // When the link reports the file, the open dialog is told to convert it.
  h.file = [this] {
    if (TRemoteExpPanel* dlg = RemoteDialog()) dlg->SendCmdToConvert();
  };
}

void TDownloadController::CloseRemoteDialog() {
  if (!remote_) return;
  // Copied for the log line, which names archive or journal.
  const bool archive = remote_archive_;
  TBasePanel* bp = host_.Workspace();
  // The link stops first, so that nothing more is written into the dialog's temporary file.
  if (bp) {
    bp->CloseRemoteExport();
    // An empty handler set cuts the link's events off from the dialog before the dialog goes.
    bp->FDownload = TDownloadHandlers{};
  }
  FreeLater(remote_);
  LogInfo(kDownloadControllerUnit, archive ? "CloseRemoteArchiveDlg" : "CloseRemoteJournalDlg",
          archive ? "Close remote archive dialog" : "Close remote journal dialog");
  host_.SetDialogOpen(false);
  // The id is taken before exp_dev_ returns to 0, its value while no remote dialog is open.
  const int id = exp_dev_;
  exp_dev_ = 0;
  // Polling restarts only if it was on when the dialog opened; a device the user had stopped stays
  // stopped.
  if (resume_reading_) {
    resume_reading_ = false;
    host_.SidePanel()->SetResReadingState(id, false);
    if (bp) bp->SetReadingState(id, true);
  }
}

// --- File conversions and the about panel ---

void TDownloadController::OpenFileConversion(bool archive, const QString& path) {
  // A second request raises the open dialog, even one of the other kind or opened with a different
  // path.
  if (file_conv_) {
    file_conv_->raise();
    return;
  }
  LogInfo(kDownloadControllerUnit, archive ? "OpenArchiveFileDialog" : "OpenJournalFileDialog",
          archive ? "Archive file dialog open" : "Journal file dialog open");
  if (archive)
    file_conv_ = std::make_unique<TArch_exp_panel>(host_.DialogParent(), path);
  else
    file_conv_ = std::make_unique<TJournal_exp_panel>(host_.DialogParent(), path);
  ShowFileConversion(archive);
}

void TDownloadController::OpenShownExport(const TShownPart& part) {
  // One conversion dialog at a time: an open one gives way to the new request.
  if (file_conv_ && file_conv_->ExportRunning()) {
    file_conv_->raise();
    return;
  }
  // An idle dialog of either kind is let go and replaced by an archive dialog preset with the
  // part's path, range and channels.
  FreeLater(file_conv_);
  LogInfo(kDownloadControllerUnit, "OpenShownExport", "Archive file dialog open for the shown part");
  file_conv_ = std::make_unique<TArch_exp_panel>(
      host_.DialogParent(), TArchExportPreset{part.path, part.range, part.channels});
  ShowFileConversion(true);
}

void TDownloadController::ShowFileConversion(bool archive) {
  // archive is captured so that the close log names the kind the dialog was opened as.
  file_conv_->onCloseExp = [this, archive](TBase_export_panel*) {
    FreeLater(file_conv_);
    LogInfo(kDownloadControllerUnit, archive ? "CloseArchiveFileDialog" : "CloseJournalFileDialog",
            archive ? "Close archive file dialog" : "Close journal file dialog");
  };
  file_conv_->show();
  file_conv_->raise();
}

void TDownloadController::ShowAboutPanel() {
  // Each call builds a fresh about panel in place of any earlier one.
  FreeLater(about_);
  about_ = std::make_unique<TAboutPanel>(host_.DialogParent());
  const QWidget* client = host_.ClientArea();
  // Placed at the client area's top left, or at the parent's origin when there is no client area.
  about_->move(client ? client->geometry().topLeft() : QPoint(0, 0));
  // The panel closes itself as soon as the mouse leaves it.
  about_->OnMouseLeave = [this](TFocus_panel*) { FreeLater(about_); };
  about_->show();
  about_->raise();
}

}  // namespace shell
