/*
 * Builds two picture lists: the screen dialog's six buttons with four looks each, and the pane
 * pictures with the settings dialog's up and down arrows added.
 */
#include "workspace/DialogImages.h"

#include "widgets/ChildPanelTool.h"
#include "widgets/ChildSettingsDlg.h"
#include "workspace/ImageButton.h"

namespace dialog_images {

QList<QIcon> MakeScreenDialogImages() {
  QList<QIcon> list;
  // The name order sets each button's index base: the button at place n starts at 4 × n, so
  // rename, at place 5, starts at 20.
  for (const char* name : {"up", "down", "add", "copy", "delete", "rename"})
    AppendButtonPictures(list, QStringLiteral("dialog/") + QLatin1String(name));
  return list;
}

TImageList MakePaneImages() {
  TImageList list = MakePaneToolImages();
  // Entries that the resize adds are default-constructed, so slot 12 stays an empty picture.
  list.resize(kPaneImageCount);
  // The arrows are the screen dialog's, drawn at the pane pictures' size.
  const auto picture = [](const char* name) {
    return LoadButtonPicture(QStringLiteral("dialog/") + QLatin1String(name))
        .pixmap(32, 32)
        .toImage();
  };
  // Each arrow takes two neighbouring slots: the disabled picture sits just before the enabled one
  // at the dialog's own index.
  list[TChildSettingsDlg::kUpImage - 1] = picture("up-disabled");
  list[TChildSettingsDlg::kUpImage] = picture("up-normal");
  list[TChildSettingsDlg::kDownImage - 1] = picture("down-disabled");
  list[TChildSettingsDlg::kDownImage] = picture("down-normal");
  return list;
}

}  // namespace dialog_images
