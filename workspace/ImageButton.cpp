/*
 * Implements the picture button. It tracks hover and the left-button press, maps enabled, pressed
 * and hot state to one of four image indexes, and paints that icon over its whole rect. onClick
 * runs only through Press, which a left release inside the button after a press calls. The free
 * functions load named icons from the embedded resources, each with its 1x and 2x file.
 */
#include "workspace/ImageButton.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "resources/Resources.h"

TToolImageButton::TToolImageButton(QWidget* owner, const QList<QIcon>& images, int image_base)
    : QWidget(owner), images_(images) {
  // The default indexes are four in a row, in the order AppendButtonPictures appends them.
  for (int look = 0; look < 4; ++look) index_[look] = image_base + look;
  setAttribute(Qt::WA_Hover, true);
  setMouseTracking(true);
}

void TToolImageButton::SetImageIndex(TLook look, int index) {
  if (index_[look] == index) return;
  index_[look] = index;
  update();
}

TToolImageButton::TLook TToolImageButton::CurrentLook() const {
  // Disabled wins over pressed, and pressed wins over hot.
  if (!isEnabled()) return kDisabled;
  if (down_) return kPressed;
  if (hot_) return kHot;
  return kNormal;
}

void TToolImageButton::Press() {
  if (!isEnabled() || isHidden()) return;
  if (onClick) onClick(this);
}

void TToolImageButton::paintEvent(QPaintEvent*) {
  const int index = CurrentImageIndex();
  // An index outside the list paints nothing rather than reading past it.
  if (index < 0 || index >= images_.size()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  images_[index].paint(&p, rect());
}

void TToolImageButton::enterEvent(QEnterEvent*) {
  hot_ = true;
  update();
}

void TToolImageButton::leaveEvent(QEvent*) {
  hot_ = false;
  // Leaving drops the press, so a release outside the button makes no click.
  down_ = false;
  update();
}

void TToolImageButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  down_ = true;
  update();
}

void TToolImageButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  update();
  // A release counts as a click only inside the button.
  if (rect().contains(event->position().toPoint())) Press();
}

void TToolImageButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // A press under way is dropped when the enabled state changes.
    down_ = false;
    update();
  }
  QWidget::changeEvent(event);
}


QIcon LoadButtonPicture(const QString& name) {
  // The resources are initialised before the first lookup.
  korvalis_resources::InitResources();
  QIcon icon;
  const QString base = QStringLiteral(":/icons/") + name;
  icon.addFile(base + QStringLiteral(".png"));
  icon.addFile(base + QStringLiteral("@2x.png"));
  return icon;
}

void AppendButtonPictures(QList<QIcon>& images, const QString& name) {
  for (const char* look : {"disabled", "normal", "hot", "pressed"})
    images.append(LoadButtonPicture(name + QLatin1Char('-') + QLatin1String(look)));
}
