#pragma once
// The screen dialog's button pictures (`dialogs_ico`, 48 × 48), loaded from the embedded
// picture set. Each button has four: disabled, normal, hot, pressed.
// Up 0-3, down 4-7, add 8-11, copy 12-15, delete 16-19, rename 20-23.
#include <QIcon>
#include <QList>

#include "widgets/Buttons.h"

namespace dialog_images {

inline constexpr int kScreenDialogImageCount = 24;
QList<QIcon> MakeScreenDialogImages();

// The pane pictures (`ch_tool_ico`, 32 × 32) the window hands to the workspace: the pane tool
// strip's pairs 0-11, then the settings dialog's arrows: up 13 (14 when enabled), down 15
// (16); 12 is empty.
inline constexpr int kPaneImageCount = 17;
TImageList MakePaneImages();

}  // namespace dialog_images
