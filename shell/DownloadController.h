#pragma once
// The data dialogs: a logger's remote download (archive or journal), the conversions of archive
// and journal files into CSV, and the about panel. A download is cancelled on its link before
// its dialog goes.
#include <QString>
#include <memory>

class TAboutPanel;
class TBase_export_panel;
class TRemoteExpPanel;
struct TShownPart;

namespace shell {

class TDialogHost;

class TDownloadController {
 public:
  explicit TDownloadController(TDialogHost& host);
  ~TDownloadController();
  TDownloadController(const TDownloadController&) = delete;
  TDownloadController& operator=(const TDownloadController&) = delete;

  TRemoteExpPanel* RemoteDialog() const { return remote_.get(); }
  TBase_export_panel* FileConversionPanel() const { return file_conv_.get(); }
  TAboutPanel* AboutPanel() const { return about_.get(); }

  // The remote download dialog of the archive (true) or the journal of device `id`.
  void RequestOfData(int id, bool archive);
  void CloseRemoteDialog();
  // With `path` (the command line) that file is taken as chosen.
  void OpenFileConversion(bool archive, const QString& path = {});
  // The archive export dialog with the viewer's shown file, range and channels filled in.
  void OpenShownExport(const TShownPart& part);
  void ShowAboutPanel();

 private:
  void BindDownloadEvents();
  // Binds the conversion dialog's close and shows it.
  void ShowFileConversion(bool archive);

  TDialogHost& host_;
  // The remote download dialog, its device and whether its polling resumes on close.
  std::unique_ptr<TRemoteExpPanel> remote_;
  bool remote_archive_ = true;
  int exp_dev_ = 0;
  bool resume_reading_ = false;
  std::unique_ptr<TBase_export_panel> file_conv_;
  std::unique_ptr<TAboutPanel> about_;
};

}  // namespace shell
