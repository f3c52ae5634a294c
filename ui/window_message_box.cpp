// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_message_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace {

QMessageBox::Icon QtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information: return QMessageBox::Information;
    case platform::MessageIcon::Warning: return QMessageBox::Warning;
    case platform::MessageIcon::Error: break;
  }
  return QMessageBox::Critical;
}

// The window a box belongs to: the one the user works in, or the main window while none is
// active (a message at start-up, or while another program has the focus).
QWidget* BoxOwner() {
  if (QWidget* dialog = QApplication::activeModalWidget()) return dialog;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(window) != nullptr && window->isVisible()) return window;
  return nullptr;
}

// Centres a box's frame over its owner's frame once it is shown at its size. Qt centres the box
// itself before its frame is known, so that a window manager's title bar lifts the box above the
// middle; the owner's frame stands in for the box's, as the window manager frames both alike.
class CentreOverOwner : public QObject {
 public:
  explicit CentreOverOwner(QWidget* box) : QObject(box), box_(box) {
    box->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The box takes its final size while it is shown: it is placed after that.
    if (watched == box_ && event->type() == QEvent::Show)
      QMetaObject::invokeMethod(this, &CentreOverOwner::Centre, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
  }

 private:
  void Centre() {
    {
      const QWidget* owner = box_->parentWidget()->window();
      const QRect frame = owner->frameGeometry();
      const QRect inner = owner->geometry();
      const QMargins margins =
          frame.contains(inner)
              ? QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom())
              : QMargins();
      const QSize boxFrame = box_->size().grownBy(margins);
      QPoint corner = frame.center() - QPoint(boxFrame.width() / 2, boxFrame.height() / 2);
      // Never beyond the screen's free area where the box fits it.
      if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        corner.setX(
            std::max(area.left(), std::min(corner.x(), area.right() + 1 - boxFrame.width())));
        corner.setY(
            std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - boxFrame.height())));
      }
      box_->move(corner + QPoint(margins.left(), margins.top()));
    }
  }

  QWidget* box_;
};

}  // namespace

platform::MessageAnswer ShowWindowMessageBox(const std::string& text, const std::string& caption,
                                             platform::MessageButtons buttons,
                                             platform::MessageIcon icon) {
  const QMessageBox::StandardButtons qtButtons = buttons == platform::MessageButtons::YesNo
                                                     ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok;
  QMessageBox box(QtIcon(icon), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                  qtButtons, BoxOwner());
  if (box.parentWidget() != nullptr) new CentreOverOwner(&box);
  switch (box.exec()) {
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    default: return platform::MessageAnswer::Ok;
  }
}
