#pragma once
// A multi-choice list: a grid of cells that toggle on click, an "all" check box and a caption;
// the channel list of the export dialogs is one of these.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_db/DB_var.h"  // Texp_channels
#include "export/gui/Check_panel.h"
#include "widgets/Widget_panel.h"

// The grid: items in rows of `kColumns`, each on or off.
class TMulti_select_grid : public TWidget_panel {
 public:
  static constexpr int kColumns = 7;
  static constexpr int kRowHeight = 20;

  explicit TMulti_select_grid(QWidget* owner);

  // Item texts separated by ";"; every item starts on.
  void SetSource(const QString& source);
  int ItemCount() const { return FItem_count; }
  QString ItemText(int index) const {
    return index >= 0 && index < FSource.size() ? FSource[index] : QString();
  }
  bool GetItemStatus(int index) const;
  // All items on or off.
  void set_gAllItems(bool on);
  void SetItemStatus(int index, bool on);
  bool AllOn() const;
  int ColumnWidth() const;
  CanvasRect CellRect(int index) const;
  // The item under a point, or -1.
  int ItemAt(int x, int y) const;
  // Toggles the item under a point (a left click).
  void ClickAt(int x, int y);

  TColor gCellColorOn;
  TColor gCellColorOff;
  // The sender and whether every item is on.
  std::function<void(TMulti_select_grid*, bool)> gChangeSelect;

 protected:
  void PaintContent() override;
  void MouseUp(TMouseButton button, int x, int y) override;

 private:
  int FItem_count = 0;
  QStringList FSource;
  std::vector<bool> FCheckedArr;
};

class TMulti_select_panel : public TWidget_panel {
 public:
  explicit TMulti_select_panel(QWidget* owner);
  ~TMulti_select_panel() override;

  void set_gCaption(const QString& caption);
  // Items and the channels they stand for (in item order); `out` receives the chosen ones.
  void SetItems(const QString& source, const Texp_channels& in, Texp_channels* out);
  TCheck_panel& AllBox() { return *FAll_onoff; }
  TMulti_select_grid& Grid() { return *FGrid; }
  // Rewrites the output list from the grid.
  void WriteOutput();
  // Only the items of these channels on.
  void Select(const Texp_channels& chosen);

 protected:
  void PaintContent() override;
  void ResizeHandler() override;

 private:
  // The grid below the check box line (also before the panel is first shown).
  void LayoutGrid();
  std::unique_ptr<TCheck_panel> FAll_onoff;
  std::unique_ptr<TMulti_select_grid> FGrid;
  QString FAll_text = QStringLiteral("Все");
  Texp_channels FSrc_pointer_in{};
  Texp_channels* FSrc_pointer_out = nullptr;
};

// Height of the channel list in the archive dialogs: 48 channels need seven rows of 21 px below
// the check box line.
inline constexpr int kChannelListHeight = 190;

class TSelectChannelsPanel : public TMulti_select_panel {
 public:
  explicit TSelectChannelsPanel(QWidget* owner);
  // "Канал 1;Канал 2;…" for the first `count` items.
  static QString ChannelItems(int count);
  // "3: name;7: name;…": each channel of a file by its own number and name ("Канал N" when it
  // has none).
  static QString ChannelItems(const Texp_channels& channels, const std::vector<std::string>& names);
};
