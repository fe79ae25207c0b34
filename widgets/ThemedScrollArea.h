#pragma once
// The side lists (devices, a pane's sources) scroll a plain page painted in the theme's
// background colour, vertically only; their rows are laid out by hand, not by a layout.
#include <QScrollArea>
#include <QWidget>

namespace widgets {

// Gives `area` its page and returns it (owned by the area).
QWidget* SetUpThemedScrollArea(QScrollArea& area);

}  // namespace widgets
