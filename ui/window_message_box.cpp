#include "ui/window_message_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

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

}  // namespace

platform::MessageAnswer ShowWindowMessageBox(const std::string& text, const std::string& caption,
                                             platform::MessageButtons buttons,
                                             platform::MessageIcon icon) {
  const QMessageBox::StandardButtons qtButtons = buttons == platform::MessageButtons::YesNo
                                                     ? QMessageBox::Yes | QMessageBox::No
                                                     : QMessageBox::Ok;
  // With an owner, Qt centres the box over it.
  QMessageBox box(QtIcon(icon), QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text),
                  qtButtons, BoxOwner());
  switch (box.exec()) {
    case QMessageBox::Yes: return platform::MessageAnswer::Yes;
    case QMessageBox::No: return platform::MessageAnswer::No;
    default: return platform::MessageAnswer::Ok;
  }
}
