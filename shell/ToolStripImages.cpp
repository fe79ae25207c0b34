/*
 * Fills the image lists in exactly the order of the header's indices: AppendButtonPictures adds a
 * button's four looks, LoadButtonPicture one picture, so inserting or moving an append shifts
 * every later index.
 */
#include "shell/ToolStripImages.h"

#include "workspace/ImageButton.h"

namespace tool_strip_images {
namespace {

// Indices 0-6: four looks for the shown state, then three for the hidden state, which has no
// disabled look.
void AppendSidePanelButton(QList<QIcon>& images) {
  AppendButtonPictures(images, QStringLiteral("toolbar/side-shown"));
  for (const char* look : {"normal", "hot", "pressed"})
    images.append(LoadButtonPicture(QStringLiteral("toolbar/side-hidden-") + QLatin1String(look)));
}

}  // namespace

QList<QIcon> MakeMainToolBarImages() {
  QList<QIcon> images;
  AppendSidePanelButton(images);
  AppendButtonPictures(images, QStringLiteral("toolbar/archive"));
  AppendButtonPictures(images, QStringLiteral("toolbar/design"));
  // The single picture 15 sits between design mode 11-14 and add screen 16.
  images.append(LoadButtonPicture(QStringLiteral("toolbar/design-hot-on")));
  // Seven buttons of four looks each fill 16-43, which makes the 44 in all.
  for (const char* name : {"add-screen", "screen-settings", "prev-screen", "next-screen",
                           "pane-tools", "clear-screen", "undo-split"})
    AppendButtonPictures(images, QStringLiteral("toolbar/") + QLatin1String(name));
  return images;
}

QList<QIcon> MakeArchToolBarImages() {
  QList<QIcon> images;
  AppendSidePanelButton(images);
  AppendButtonPictures(images, QStringLiteral("toolbar/leave-archive"));
  return images;
}

}  // namespace tool_strip_images
