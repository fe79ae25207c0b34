#pragma once
// The source dialog (which channels, relays and logic inputs of which devices a pane shows)
// and the device information dialog.
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "live/DeviceRecords.h"
#include "widgets/Buttons.h"
#include "widgets/PaintBtn.h"
#include "widgets/PaneSource.h"
#include "widgets/SmallControls.h"
#include "widgets/Widget_panel.h"

// A grid of check cells: click a cell to select or deselect its item. A paged grid shows as
// many rows as fit above a page strip and turns pages with the strip's arrows.
class TItemSelectGrid : public TWidget_panel {
 public:
  static constexpr int kRowHeight = 20;
  static constexpr int kMaxSelected = 48;

  TItemSelectGrid(QWidget* owner, const QStringList& items, int columns, bool paged);

  const QStringList& Items() const { return items_; }
  const std::set<int>& Selected() const { return selected_; }
  // False when the item does not exist or the limit is reached.
  bool Select(int item, bool on);
  void Clear();
  int Page() const { return page_; }
  int PageCount() const;
  int RowsPerPage() const;
  void SetPage(int page);
  // The item under a point of the grid, -1 for none.
  int ItemAt(int x, int y) const;
  CanvasRect CellRect(int item) const;
  void ClickAt(int x, int y);
  std::function<void(TItemSelectGrid*)> onChange;

 protected:
  void PaintContent() override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  bool Paged() const;
  QStringList items_;
  int columns_;
  bool paged_;
  int page_ = 0;
  std::set<int> selected_;
};

class TDeviceItemsPanel : public TWidget_panel {
 public:
  static constexpr int kCollapsed = 30;
  enum TSection { SEC_CHANNELS = 0, SEC_RELAYS = 1, SEC_INPUTS = 2 };

  TDeviceItemsPanel(QWidget* owner, const TDeviceItems& device, const QString& source);
  ~TDeviceItemsPanel() override;

  int DevId() const { return dev_id_; }
  bool gExpand() const { return expand_; }
  void SetExpand(bool expand);
  // Opens or closes a section's grid (the relays do nothing without relays).
  void ToggleSection(TSection section);
  bool SectionOpen(TSection section) const { return open_[section]; }
  TItemSelectGrid& Grid(TSection section) { return *grids_[section]; }
  const TDT_btn& SectionButton(TSection section) const { return buttons_[section]; }
  TIndicator_btn& DevButton() { return *dev_btn_; }
  bool SectionUnderlined(TSection section) const;
  // Channels, then relays, then inputs, each entry followed by "|".
  QString SelectedItems() const;
  // The panel's height for its state.
  int WantedHeight() const;
  std::function<void(TDeviceItemsPanel*)> onResize;

 protected:
  void PaintContent() override;
  void MouseMove(int x, int y, bool held) override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  void Arrange();
  void Changed();

  int dev_id_;
  int relays_;
  bool expand_ = false;
  std::array<bool, 3> open_{};
  std::array<int, 3> open_height_{150, 150, 70};
  std::unique_ptr<TIndicator_btn> dev_btn_;
  std::array<TDT_btn, 3> buttons_;
  std::array<std::unique_ptr<TItemSelectGrid>, 3> grids_;
};

class TDeviceSourcePanel : public QScrollArea {
 public:
  TDeviceSourcePanel(QWidget* owner, const std::vector<TDeviceItems>& devices,
                     const QString& source);
  ~TDeviceSourcePanel() override;

  int Count() const { return static_cast<int>(panels_.size()); }
  TDeviceItemsPanel& Panel(int i) { return *panels_[static_cast<std::size_t>(i)]; }
  QString SelectedItems() const;
  void Restack();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  std::vector<TDeviceItemsPanel*> panels_;  // children of content_
};

class TViewSourceDlg : public TWidget_panel {
 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 500;

  // `devices`: the workspace's device table; `pane_id`: the pane the dialog edits (looked up
  // again by the owner on Apply).
  TViewSourceDlg(QWidget* owner, const QString& source, const std::vector<TDeviceItems>& devices,
                 int pane_id = -1);
  ~TViewSourceDlg() override;

  std::function<void(TViewSourceDlg*)> FonApply;
  std::function<void(TViewSourceDlg*)> FonClosePanel;

  int gPaneId() const { return pane_id_; }
  // The new source line: every device's selected items.
  void UpdateSourceLine(QString& line) const;
  // The line a pane gets: the new selection merged into its old line.
  static QString MergedLine(const QString& old_line, const QString& new_line);

  void Reset();
  void Apply();
  void Cancel();
  TDeviceSourcePanel& List() { return *list_; }
  TBaseButton& ApplyButton() { return *apply_; }
  TBaseButton& CancelButton() { return *cancel_; }
  TBaseButton& ResetButton() { return *reset_; }

 protected:
  void PaintContent() override;

 private:
  void BuildList(const QString& source);

  std::vector<TDeviceItems> devices_;
  int pane_id_;
  std::unique_ptr<TDeviceSourcePanel> list_;
  std::unique_ptr<TBaseButton> apply_;
  std::unique_ptr<TBaseButton> cancel_;
  std::unique_ptr<TBaseButton> reset_;
};

// What the information dialog shows of a device.
struct TInfoDevParams {
  QString serial;
  TConnection_regim kind = R_KORVWORKER_TCP;
  QString host;       // Ethernet
  int port = 0;       // Ethernet: TCP port; RS-485: COM number
  int address = 0;    // RS-485
  int baud_index = 0; // RS-485: 1 … 7
  int period_ms = 0;
};
struct TInfoDevUse {
  bool is_use = false;
  int screen_count = 0;
  int panel_count = 0;
  int item_count = 0;
};

// A read-only table dialog: caption, rows of label and value, a close button.
class TInfoDlgBase : public TWidget_panel {
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kFirstRow = 45;

  TInfoDlgBase(QWidget* owner, const QString& caption, int width, int height);
  std::function<void(TInfoDlgBase*)> FonClosePanel;
  // A row; an empty value gives a row with the label across the whole width.
  void AddRow(const QString& label, const QString& value);
  const std::vector<std::pair<QString, QString>>& Rows() const { return rows_; }
  TBaseButton& CloseButton() { return *close_; }

 protected:
  void PaintContent() override;

 private:
  QString caption_;
  std::vector<std::pair<QString, QString>> rows_;
  std::unique_ptr<TBaseButton> close_;
};

class TInfoDevDlg : public TInfoDlgBase {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 400;
  TInfoDevDlg(QWidget* owner, const TInfoDevUse& use, const TInfoDevParams& device);
};
