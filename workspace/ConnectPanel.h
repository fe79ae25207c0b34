#pragma once
// The connection panel: collects the address of a new logger (Ethernet or a COM port on an
// RS-485 line), has the main window test it, and on "Подключить" has the main window add it.
// Every field is checked before a test; a field that is wrong says why next to itself.
#include <QComboBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "live/DeviceRecords.h"
#include "widgets/GroupButton.h"
#include "widgets/SelectTextPanel.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

class TConnectPanel : public TWidget_panel {
 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 400;
  enum : uint8_t { kRegimEthernet = 2, kRegimCom = 3 };

  // `com_ports`: the port names ("COM3"); `com_paths`: their device paths, same order.
  TConnectPanel(QWidget* owner, const QStringList& com_ports, const QStringList& com_paths = {});
  ~TConnectPanel() override;

  // Events handled by the main window.
  std::function<void(TConnectPanel*)> FonClosePanel;
  std::function<void(TConnectPanel*)> FonAddAndClose;
  std::function<void(TConnectPanel*)> FTestTCP;
  std::function<void(TConnectPanel*)> FTestRTU;
  // Asked for the port list again by the refresh button: (names, paths, notes for the user).
  std::function<void(TConnectPanel*)> FRefreshPorts;

  // Set by the main window before TestTF.
  QString FErrorMsg;
  TDeviceInf FcurDeviceInf{};
  QString FcurSerial;

  // The end of a test: 1 success, 0 failure.
  void TestTF(int result);
  // A new COM port list (refresh): the selected port stays selected when it is still there.
  // A description (the adapter's) is shown after its port's name.
  void SetComPorts(const QStringList& names, const QStringList& paths,
                   const QString& note = QString(), const QStringList& descriptions = {});

  uint8_t FRegim = kRegimEthernet;
  QString FHost;
  uint16_t FPort = 502;
  uint8_t FPortNum = 0;
  uint8_t FBaundRate = 7;
  uint8_t FDevAddress = 1;
  int FPeriod = 1000;
  bool FConnectTF = false;
  bool FTesting = false;
  QString FHostList;
  QStringList COMPortList;

  void SetRegim(uint8_t regim);
  // "Тест": reads and checks the fields; raises FTestTCP or FTestRTU when they are right.
  // False when a field stopped the test.
  bool DoTest();
  void DoAddAndClose();
  void DoClosePanel();
  // Opens the address book's list under the "..." button.
  void OpenHostList();

  // Messages next to the fields, empty while a field is right.
  const QString& AddressMessage() const { return addr_msg_; }
  const QString& PortMessage() const { return port_msg_; }
  // The lines of the test result area as painted.
  QStringList ResultLines() const;

  TMultiButtonPanel& RegimSwitch() { return *regim_; }
  TBaseEdit& HostEdit() { return *host_; }
  TBaseEdit& PortEdit() { return *port_; }
  TBaseEdit& AddressEdit() { return *address_; }
  TBaseEdit& PeriodEdit() { return *period_; }
  QComboBox& ComList() { return *com_; }
  QComboBox& BaudList() { return *baud_; }
  TBaseButton& HostListButton() { return *hosts_btn_; }
  TBaseButton& RefreshButton() { return *refresh_btn_; }
  TBaseButton& TestButton() { return *test_btn_; }
  TBaseButton& ConnectButton() { return *connect_btn_; }
  TBaseButton& CloseButton() { return *close_btn_; }
  TFocus_select_panel* HostListPanel() const { return host_list_.data(); }

 protected:
  void PaintContent() override;

 private:
  void Layout();
  QString SelectedPath() const;

  QStringList com_paths_;
  QString com_note_;
  QString addr_msg_;
  QString port_msg_;
  std::unique_ptr<TMultiButtonPanel> regim_;
  std::unique_ptr<TBaseEdit> host_;
  std::unique_ptr<TBaseEdit> port_;
  std::unique_ptr<TBaseEdit> address_;
  std::unique_ptr<TBaseEdit> period_;
  std::unique_ptr<QComboBox> com_;
  std::unique_ptr<QComboBox> baud_;
  std::unique_ptr<TBaseButton> hosts_btn_;
  std::unique_ptr<TBaseButton> refresh_btn_;
  std::unique_ptr<TBaseButton> test_btn_;
  std::unique_ptr<TBaseButton> connect_btn_;
  std::unique_ptr<TBaseButton> close_btn_;
  QPointer<TFocus_select_panel> host_list_;
};
