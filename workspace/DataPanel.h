#pragma once
// The side panel: an add button and one row per device of the workspace, each row with the
// device's commands. Rows are found by device id; only the main window adds and removes them.
#include <QScrollArea>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "live/DeviceRecords.h"
#include "widgets/Buttons.h"
#include "widgets/PaintBtn.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

// Actions of a row: 0 connect/disconnect, 1 start/stop polling, 2 archive, 3 journal,
// 4 information, 5 reconnect, 6 delete.
enum TDevAction {
  DA_CONNECT = 0,
  DA_READING = 1,
  DA_ARCHIVE = 2,
  DA_JOURNAL = 3,
  DA_INFO = 4,
  DA_RECONNECT = 5,
  DA_DELETE = 6,
};

class TDeviceControlPanel : public TWidget_panel {
 public:
  static constexpr int kWidth = 200;
  static constexpr int kCollapsed = 40;
  static constexpr int kExpanded = 290;
  static constexpr int kButtonCount = 7;

  TDeviceControlPanel(QWidget* owner, const QString& serial, int id, bool connected,
                      TConnection_regim kind);

  int FId;
  QString FSerial_num;
  TConnection_regim FConnectType;
  bool FResReading = false;
  bool gConnectTF() const { return FConnectTF; }
  bool gReadingTF() const { return FReadingTF; }
  bool gExpand() const { return FExpand; }
  void SetConnectionState(bool connected);
  void SetReadingState(bool reading);
  void SetExpand(bool expand);
  void UpdateSerial(const QString& serial);
  // The row's caption while its logger has not answered yet (no serial number).
  static QString NotAnsweringCaption();

  std::function<void(TDeviceControlPanel*)> FOnExpand;
  std::function<void(TDeviceControlPanel*, int id, bool state, TDevAction action)> FAction;
  // Asks before a delete (a message box unless replaced).
  std::function<bool()> ConfirmDelete;

  TIndicator_btn& DevButton() { return *FDev_btn; }
  const TDT_btn& Button(TDevAction a) const { return buttons_[a]; }
  // A press at a point of the row, as the mouse gives it.
  void PressAt(int x, int y);
  void Press(TDevAction a);

 protected:
  void PaintContent() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Renew();

  bool FConnectTF = false;
  bool FReadingTF = false;
  bool FExpand = false;
  std::unique_ptr<TIndicator_btn> FDev_btn;
  std::array<TDT_btn, kButtonCount> buttons_;
};

class TDataPanel : public QScrollArea {
 public:
  static constexpr int kAddHeight = 30;

  explicit TDataPanel(QWidget* owner);
  ~TDataPanel() override;

  std::function<void()> FOnAddNew;
  std::function<void(int id, bool state, TDevAction action)> FDevAction;

  // Adds a row for a device the workspace has added (id ≥ 1, not yet listed); false
  // otherwise.
  bool AddDeviceToList(const QString& serial, int id, bool connected, TConnection_regim kind);
  // Removes a device's row; rows of higher ids are numbered down by one (the workspace
  // renumbers its devices the same way).
  bool RemoveDevice(int id);
  void Clear();
  void SetConnectionState(int id, bool state);
  void SetReadingState(int id, bool state);
  bool GetReadingState(int id) const;
  void SetResReadingState(int id, bool state);
  bool GetResReadingState(int id) const;
  void UpdateDevSerial(int id, const QString& serial);

  int FdevCount() const { return static_cast<int>(FdevList.size()); }
  TDeviceControlPanel* Row(int id) const;
  TDeviceControlPanel* RowAt(int index) const { return FdevList[static_cast<std::size_t>(index)]; }
  TBaseButton& AddButton() { return *cBtnAdd; }
  QWidget& Content() { return *content_; }
  void Restack();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static void Retire(TDeviceControlPanel* row);

  QWidget* content_;
  TBaseButton* cBtnAdd;
  std::vector<TDeviceControlPanel*> FdevList;  // children of content_
};
