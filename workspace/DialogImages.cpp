#include "workspace/DialogImages.h"

#include "workspace/ImageButton.h"

namespace dialog_images {

QList<QIcon> MakeScreenDialogImages() {
  QList<QIcon> list;
  for (const char* name : {"up", "down", "add", "copy", "delete", "rename"})
    AppendButtonPictures(list, QStringLiteral("dialog/") + QLatin1String(name));
  return list;
}

}  // namespace dialog_images
