#pragma once
// A picture button of the toolbars and dialogs: disabled, normal, hot and pressed pictures
// from an image list, addressed by index.
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// A square picture button: disabled, normal, hot (under the mouse) and pressed pictures.
class TToolImageButton : public QWidget {
 public:
  enum TLook { kDisabled, kNormal, kHot, kPressed };

  TToolImageButton(QWidget* owner, const QList<QIcon>& images, int image_base);

  // Image indexes of the looks; an index outside the list paints nothing.
  int gImageIndex(TLook look) const { return index_[look]; }
  void SetImageIndex(TLook look, int index);
  // The look painted now.
  TLook CurrentLook() const;
  // The image index painted now.
  int CurrentImageIndex() const { return index_[CurrentLook()]; }

  std::function<void(TToolImageButton*)> onClick;
  // A press and release, as the mouse gives it.
  void Press();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const QList<QIcon>& images_;
  int index_[4];
  bool hot_ = false;
  bool down_ = false;
};


// A picture of the embedded button set by name ("toolbar/archive-normal"), with its 1x and 2x
// files; painting takes the one that suits the screen's scale.
QIcon LoadButtonPicture(const QString& name);

// Appends NAME-disabled, NAME-normal, NAME-hot and NAME-pressed, a button's four looks.
void AppendButtonPictures(QList<QIcon>& images, const QString& name);
