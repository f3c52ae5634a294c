// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QIconEngine>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRadioButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <utility>

namespace {

// A line edit whose preferred width is its designed one, not one of Qt's choosing.
class DesignedEdit : public QLineEdit {
 public:
  DesignedEdit(QWidget* parent, int width) : QLineEdit(parent), width_(width) {}
  QSize sizeHint() const override { return {width_, kFieldHeight}; }

 private:
  int width_;
};

// A drop-down list of its designed size. QComboBox makes a list's popup at the first change of
// its font, to hand the font over; a popup made when first opened takes the list's font itself,
// so until then the change is only the list's.
class DesignedList : public QComboBox {
 public:
  DesignedList(QWidget* parent, int width) : QComboBox(parent), size_(width, kFieldHeight) {
    setFixedSize(size_);
  }
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange && findChild<QAbstractItemView*>() == nullptr) {
      QWidget::changeEvent(event);
      return;
    }
    QComboBox::changeEvent(event);
  }

 private:
  QSize size_;
};

}  // namespace

// Draws an SVG resource at the size asked for, first when it is asked for: most icons are not
// shown at start-up (the tool bar is hidden), and drawing them all would delay the window.
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(QString resource) : resource_(std::move(resource)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const QString key = QStringLiteral("%1/%2x%3/%4")
                            .arg(resource_)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(static_cast<int>(mode));
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn)) return drawn;
    drawn = QPixmap(size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    QSvgRenderer(resource_).render(&painter);
    painter.end();
    if (mode == QIcon::Disabled) {
      QStyleOption option;
      drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    QPixmapCache::insert(key, drawn);
    return drawn;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SvgIconEngine(resource_); }

 private:
  QString resource_;
};

QIcon SvgIcon(const QString& resource) { return QIcon(new SvgIconEngine(resource)); }

QFrame* RaisedPanel(QWidget* parent, const char* name) {
  auto* panel = Named(new QFrame(parent), name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return panel;
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameStyle(QFrame::HLine | QFrame::Raised);
  line->setFixedHeight(2);
  return line;
}

QLabel* Caption(QWidget* parent, const char* text) {
  return new QLabel(QString::fromUtf8(text), parent);
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int width, int minimumWidth) {
  QLineEdit* edit = Named(new DesignedEdit(parent, width), name);
  edit->setReadOnly(true);
  // The Tab key reaches it too, so that its text can be selected and copied by keyboard.
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setFixedHeight(kFieldHeight);
  edit->setMinimumWidth(minimumWidth);
  edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return edit;
}

QComboBox* DropDownList(QWidget* parent, const char* name, int width) {
  return Named(new DesignedList(parent, width), name);
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text) {
  return Named(new QRadioButton(QString::fromLatin1(text), parent), name);
}

void AddGap(QBoxLayout* layout, int pixels) {
  const bool vertical = layout->direction() == QBoxLayout::TopToBottom ||
                        layout->direction() == QBoxLayout::BottomToTop;
  layout->addSpacerItem(
      vertical ? new QSpacerItem(0, pixels, QSizePolicy::Minimum, QSizePolicy::Maximum)
               : new QSpacerItem(pixels, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
}

QBoxLayout* PanelRow(QFrame* panel, int left, int top, int right, int bottom) {
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(left, 0, right, 0);
  column->setSpacing(0);
  AddGap(column, top);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  column->addLayout(row);
  AddGap(column, bottom);
  return row;
}

void ProcessPendingEvent() {
  constexpr int kEventTimeCapMs = 5;
  QCoreApplication::processEvents(QEventLoop::AllEvents, kEventTimeCapMs);
}

void FitDialogOnScreen(QDialog& dialog, const QWidget* over) {
  const QWidget* window = over != nullptr ? over->window() : &dialog;
  const QScreen* screen = window->screen();
  if (screen == nullptr) return;
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  const QSize frameRoom = frame.contains(inner) ? frame.size() - inner.size() : QSize();
  dialog.resize(dialog.sizeHint()
                    .boundedTo(screen->availableGeometry().size() - frameRoom)
                    .expandedTo(dialog.minimumSizeHint()));
}
