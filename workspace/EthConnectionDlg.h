#pragma once
// The Ethernet connection edit dialog: a device's IP address, port and polling period. A
// changed address is tested on the device's own link before it can be applied; Cancel after
// a test sends the link back to the old address.
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "widgets/SelectTextPanel.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

struct TEthConnParams {
  QString host;
  uint16_t port = 502;
  int32_t period = 1000;  // ms
  bool operator==(const TEthConnParams&) const = default;
};

enum TEditConnDlgRes {
  EC_NONE = 0,
  EC_TEST = 1,
  EC_APPLY = 2,
  EC_CHECKOUT = 3,
  EC_PERIODONLY = 4,
  EC_APPLY_PERIOD = 5,
};

class TEditTCPConnDlg : public TWidget_panel {
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 300;
  static constexpr int kCheckDelayMs = 2000;

  TEditTCPConnDlg(QWidget* owner, const TEthConnParams& params, const QString& serial);
  ~TEditTCPConnDlg() override;

  std::function<void(TEditTCPConnDlg*, TEditConnDlgRes, const TEthConnParams&)> FDlgResult;

  // From the main window: the edited device answered at the new address.
  void set_gReconnectFlag(bool flag);
  bool gReconnectFlag() const { return FReconnectFlag; }

  void DoTest();
  void Apply();
  void Cancel();

  const TEthConnParams& OldParams() const { return FOldParams; }
  const TEthConnParams& NewParams() const { return FNewParams; }
  const QString& StatusText() const { return FConnText; }
  // Messages next to the fields, empty while a field is right.
  const QString& AddressMessage() const { return addr_msg_; }
  const QString& PortMessage() const { return port_msg_; }
  QString Caption() const;
  bool TimerRunning() const { return timer_.isActive(); }
  void SetCheckDelay(int ms) { timer_.setInterval(ms); }
  // Fires the check timer now (tests).
  void FireCheckTimer();

  TBaseEdit& HostEdit() { return *host_; }
  TBaseEdit& PortEdit() { return *port_; }
  TBaseEdit& PeriodEdit() { return *period_; }
  TBaseButton& HostListButton() { return *hosts_btn_; }
  TBaseButton& TestButton() { return *test_btn_; }
  TBaseButton& ApplyButton() { return *apply_; }
  TBaseButton& CancelButton() { return *cancel_; }

 protected:
  void PaintContent() override;

 private:
  // False when a field is wrong (its message is set); the fields are then not taken.
  bool ReadFields();
  void TimerFired();
  void Raise(TEditConnDlgRes res, const TEthConnParams& params);
  void OpenHostList();

  TEthConnParams FOldParams;
  TEthConnParams FNewParams;
  QString FSerial;
  bool FParamsChange = false;
  bool FConnChange = false;
  bool FReconnectFlag = false;
  bool FTested = false;
  QString FConnText;
  QString FHostList;
  QString addr_msg_;
  QString port_msg_;
  QTimer timer_;
  std::unique_ptr<TBaseEdit> host_;
  std::unique_ptr<TBaseEdit> port_;
  std::unique_ptr<TBaseEdit> period_;
  std::unique_ptr<TBaseButton> hosts_btn_;
  std::unique_ptr<TBaseButton> test_btn_;
  std::unique_ptr<TBaseButton> apply_;
  std::unique_ptr<TBaseButton> cancel_;
  QPointer<TFocus_select_panel> host_list_;
};
