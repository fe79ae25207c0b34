#pragma once
// Pictures of the screen dialog's buttons (`dialogs_ico`, 48 × 48), drawn at start in the
// style of the toolbar pictures. Each button has four: disabled, normal, hot, pressed.
// Up 0-3, down 4-7, add 8-11, copy 12-15, delete 16-19, rename 20-23.
#include <QList>
#include <QPixmap>

namespace dialog_images {

inline constexpr int kImageSize = 48;
inline constexpr int kScreenDialogImageCount = 24;
QList<QPixmap> MakeScreenDialogImages();

}  // namespace dialog_images
