#pragma once
// The screen dialog's button pictures (`dialogs_ico`, 48 × 48), loaded from the embedded
// picture set. Each button has four: disabled, normal, hot, pressed.
// Up 0-3, down 4-7, add 8-11, copy 12-15, delete 16-19, rename 20-23.
#include <QIcon>
#include <QList>

namespace dialog_images {

inline constexpr int kScreenDialogImageCount = 24;
QList<QIcon> MakeScreenDialogImages();

}  // namespace dialog_images
