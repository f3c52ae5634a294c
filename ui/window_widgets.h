#pragma once

// The small pieces the main window's panels are built of, each with the object name it is found
// by.

#include <QIcon>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The texts are laid out for a font 11 pixels high (8 points at 96 dots per inch).
constexpr int kWindowFontPixels = 11;

// An icon drawn from one of our SVG resources at 16 and 32 pixels.
QIcon SvgIcon(const QString& resource);

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

QFrame* RaisedPanel(QWidget* parent, const char* name, int x, int y, int width, int height);
// A raised line across the parent at height y.
void Separator(QWidget* parent, int y);
QLabel* Caption(QWidget* parent, const char* text, int x, int y);
// A read-only field: the mouse may select its text, the Tab key passes it by.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int x, int y, int width);
QComboBox* DropDownList(QWidget* parent, const char* name, int x, int y, int width);
QRadioButton* Radio(QWidget* parent, const char* name, const char* text, int x, int y);

// Handles what is pending for the window, with a short time cap, so that it stays alive during
// long work.
void ProcessPendingEvent();
