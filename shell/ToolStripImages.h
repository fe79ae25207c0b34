#pragma once
// The two toolbars' image lists, 32 × 32 each, loaded from the embedded picture set. A button
// with image base b shows b when disabled, b + 1 normally, b + 2 under the mouse, b + 3
// pressed.
#include <QIcon>
#include <QList>

namespace tool_strip_images {

// Main toolbar (`icons_main_tool_bar`): side panel 0-3 and its hidden look 4-6, archive view
// 7-10, design mode 11-14 plus 15 (under the mouse while on), add screen 16-19, screen
// dialog 20-23, previous screen 24-27, next screen 28-31, pane tools 32-35, clear screen
// 36-39, undo split 40-43.
inline constexpr int kMainToolBarImageCount = 44;
QList<QIcon> MakeMainToolBarImages();

// Archive toolbar (`icon_arch_tool_bar`): side panel 0-3 and its hidden look 4-6, leave the
// archive view 7-10.
inline constexpr int kArchToolBarImageCount = 11;
QList<QIcon> MakeArchToolBarImages();

}  // namespace tool_strip_images
