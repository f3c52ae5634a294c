#include "ui/window_widgets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSvgRenderer>

namespace {

constexpr int kEditHeight = 21;
constexpr int kComboHeight = 21;
constexpr int kRadioHeight = 17;

}  // namespace

QIcon SvgIcon(const QString& resource) {
  QSvgRenderer renderer(resource);
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QFrame* RaisedPanel(QWidget* parent, const char* name, int x, int y, int width, int height) {
  auto* panel = Place(new QFrame(parent), name, x, y, width, height);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return panel;
}

void Separator(QWidget* parent, int y) {
  auto* line = new QFrame(parent);
  line->setFrameStyle(QFrame::HLine | QFrame::Raised);
  line->setGeometry(6, y, parent->width() - 12, 2);
}

QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int x, int y, int width) {
  auto* edit = Place(new QLineEdit(parent), name, x, y, width, kEditHeight);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::ClickFocus);
  return edit;
}

QComboBox* DropDownList(QWidget* parent, const char* name, int x, int y, int width) {
  return Place(new QComboBox(parent), name, x, y, width, kComboHeight);
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* button =
      Place(new QRadioButton(QString::fromLatin1(text), parent), name, x, y, 0, kRadioHeight);
  button->resize(button->sizeHint().width(), kRadioHeight);
  return button;
}

void ProcessPendingEvent() {
  constexpr int kEventTimeCapMs = 5;
  QCoreApplication::processEvents(QEventLoop::AllEvents, kEventTimeCapMs);
}
