#pragma once
// The two toolbars of the tool strip: the main toolbar (devices and screens) and the archive
// toolbar shown instead of it while the archive viewer is open. Both hold picture buttons
// that take four looks from the toolbar's image list and raise one action event; the main
// window decides what an action does.
#include <QList>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

#include "widgets/Widget_panel.h"
#include "workspace/ImageButton.h"

enum TMainToolBarAction {
  MTB_SHOW_SIDE = 0,
  MTB_DESIGNED_MODE = 1,
  MTB_ARCH_VIEW = 2,
  MTB_ADD_SCREEN = 3,
  MTB_SCREEN_EDIT = 4,
  MTB_PREV_SCREEN = 5,
  MTB_NEXT_SCREEN = 6,
  MTB_CHILD_TOOL = 7,
  MTB_CLEAR_SCREEN = 8,
  MTB_UNDO_CUT = 9,
};

enum TArchToolBarAction { ATB_SHOW_SIDE = 0, ATB_CLOSE = 1 };

class TMainToolBar : public TWidget_panel {
 public:
  static constexpr int kHeight = 36;
  static constexpr int kNameFontSize = 14;

  // `images`: the 32 × 32 pictures of the main toolbar (44 of them); they must outlive it.
  TMainToolBar(QWidget* owner, const QList<QIcon>& images);
  ~TMainToolBar() override;

  std::function<void(TMainToolBar*, TMainToolBarAction)> FToolBarAction;

  const QString& gCurScreenName() const { return FCurScreenName; }
  void set_gCurScreenName(const QString& name);
  bool gDesignMode() const { return FDesignMode; }
  void set_gDesignMode(bool on);
  bool gShowSidePanel() const { return FShowSidePanel; }
  void set_gShowSidePanel(bool shown);
  bool gChildTool() const { return FChildToolTF; }
  // Side panel, design mode, archive view, add screen, screen dialog, pane tools and clear
  // screen together; previous, next and undo keep their state.
  void set_gToolBarEnabled(bool enabled);
  void set_gUndoBtnEnabled(bool enabled);
  void set_gUndoBtnVisible(bool visible);
  void set_gPrevBtnEnabled(bool enabled);
  void set_gNextBtnEnabled(bool enabled);
  void set_gClearBtnEnabled(bool enabled);

  // Where the screen name is painted: between the previous and the next button.
  CanvasRect ScreenNameRect() const;
  bool DesignFrameShown() const { return FDesignMode; }

  TToolImageButton* btnShowSide = nullptr;
  TToolImageButton* btnWorkView = nullptr;
  TToolImageButton* btnDesigneMode = nullptr;
  TToolImageButton* btnAddScreen = nullptr;
  TToolImageButton* btnScreenEdit = nullptr;
  TToolImageButton* btnPrevScreen = nullptr;
  TToolImageButton* btnNextScreen = nullptr;
  TToolImageButton* btnChildTool = nullptr;
  TToolImageButton* btnClearScreen = nullptr;
  TToolImageButton* btnUndoCut = nullptr;
  TWidget_panel* plDesignMode = nullptr;

 protected:
  void PaintContent() override;

 private:
  void Raise(TMainToolBarAction action);
  TToolImageButton* MakeButton(int left, int inset, int image_base, const QString& hint,
                               std::function<void()> press);

  const QList<QIcon>& images_;
  QString FCurScreenName;
  bool FShowSidePanel = true;
  bool FDesignMode = false;
  bool FChildToolTF = false;
};

class TArchToolBar : public TWidget_panel {
 public:
  static constexpr int kHeight = 36;

  // `images`: the 32 × 32 pictures of the archive toolbar (11 of them); they must outlive it.
  TArchToolBar(QWidget* owner, const QList<QIcon>& images);
  ~TArchToolBar() override;

  std::function<void(TArchToolBar*, TArchToolBarAction)> FToolBarAction;
  bool gShowSidePanel() const { return FShowSidePanel; }
  void set_gShowSidePanel(bool shown);

  TToolImageButton* btnShowSide = nullptr;
  TToolImageButton* btnWorkView = nullptr;

 private:
  void Raise(TArchToolBarAction action);
  const QList<QIcon>& images_;
  bool FShowSidePanel = true;
};

// The side-panel look of a button: its normal, hot and pressed pictures move 3 on when the
// panel goes from shown to hidden and 3 back when it is shown again.
void ShiftSidePanelLook(TToolImageButton& button, bool old_shown, bool new_shown);
