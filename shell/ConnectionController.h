#pragma once
// The device connection dialogs: the connection panel with its Ethernet and RS-485 tests, the
// Ethernet edit dialog and the device information dialog. It finds the device of a dialog again
// by its id when the dialog reports, since the device may have gone meanwhile.
#include <QString>
#include <cstdint>
#include <memory>

class QTimer;
class TConnectPanel;
class TEditTCPConnDlg;
class TInfoDevDlg;
class TTcpConnTester;
struct TEthConnParams;
struct TLinkReport;

namespace shell {

class TDialogHost;

class TConnectionController {
 public:
  explicit TConnectionController(TDialogHost& host);
  ~TConnectionController();
  TConnectionController(const TConnectionController&) = delete;
  TConnectionController& operator=(const TConnectionController&) = delete;

  TConnectPanel* ConnectPanel() const { return connect_.get(); }
  TEditTCPConnDlg* EthEditDialog() const { return eth_edit_.get(); }
  TInfoDevDlg* InfoDialog() const { return info_.get(); }

  void OpenConnectPanel();
  void CloseConnectPanel();
  // Adds the device the connection panel tested; its id, 0 when nothing was added.
  int AddTestedDevice(const TConnectPanel& panel);
  void ShowDevConnectionInfo(int id);
  void OpenEthEditDialog(int id);
  // Cancels the dialogs whose trials act on the workspace before they are applied.
  void CancelOpenDialogs();
  // Nothing that holds device `id` stays open while it is removed.
  void DeviceRemoving(int id);
  // The dialogs belong to the workspace they were opened on.
  void WorkspaceReplaced();

  // Workspace reports. A probe's answer counts only from the line under test (true: taken).
  bool ProbeAnswered(const TLinkReport& r);
  void ProbeFailed(const TLinkReport& r);
  // Only the device being edited answers for the edit dialog.
  void DeviceAnswered(int dev_id);

 private:
  void StartRsTest(TConnectPanel& panel);
  void EndRsTest(bool keep_line);
  bool RsTestWaiting(const TLinkReport& r) const;
  void EthEditResult(int res, const TEthConnParams& params);
  void CloseEthEdit();

  TDialogHost& host_;
  std::unique_ptr<TConnectPanel> connect_;
  std::unique_ptr<TTcpConnTester> tester_;
  bool tested_ok_ = false;
  QString tested_serial_;
  std::unique_ptr<TEditTCPConnDlg> eth_edit_;
  int eth_edit_dev_ = 0;
  std::unique_ptr<TInfoDevDlg> info_;
  // The RS-485 test under way: the line's link, its port, and its bounded wait.
  int rs_test_link_ = -1;
  uint8_t rs_test_port_ = 0;
  std::unique_ptr<QTimer> rs_deadline_;
};

}  // namespace shell
