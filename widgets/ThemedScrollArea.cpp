/*
 * Installs a new auto-filled page, painted in the first theme colour, as the scroll area's
 * content. The page keeps the size its owner gives it, with no frame and no horizontal scroll bar.
 */
#include "widgets/ThemedScrollArea.h"

#include <QPalette>

#include "platform/gui/Canvas.h"
#include "widgets/ColorCollections.h"

namespace widgets {

QWidget* SetUpThemedScrollArea(QScrollArea& area) {
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, platform::gui::ToQColor(ThemeColors[0]));
  page->setPalette(pal);
  area.setWidget(page);
  area.setWidgetResizable(false);
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return page;
}

}  // namespace widgets
