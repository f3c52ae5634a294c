// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small pieces the main window's panels are built of, each with the object name it is found
// by. The panels are laid out with Qt layouts: at their preferred size they have the designed
// spacing, and gaps and rows shrink where the window is too small for it.

#include <QIcon>
#include <QString>

class QBoxLayout;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The texts are laid out for a font 11 pixels high (8 points at 96 dots per inch).
constexpr int kWindowFontPixels = 11;
// A field or drop-down list as designed; also the least a row of them needs.
constexpr int kFieldHeight = 21;

// An icon drawn from one of our SVG resources at 16 and 32 pixels.
QIcon SvgIcon(const QString& resource);

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QFrame* RaisedPanel(QWidget* parent, const char* name);
// A raised line across its panel.
QFrame* Separator(QWidget* parent);
QLabel* Caption(QWidget* parent, const char* text);
// A read-only field whose text the mouse or the keyboard may select and copy; Tab reaches it. It is width wide
// where there is room, and never narrower than minimumWidth.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, int width, int minimumWidth);
// A drop-down list of its designed size; its popup is made when first opened.
QComboBox* DropDownList(QWidget* parent, const char* name, int width);
QRadioButton* Radio(QWidget* parent, const char* name, const char* text);
// Lays out a panel's content as one row between gaps that give way where the window is small:
// the row's items go into the layout returned. The side margins stay.
QBoxLayout* PanelRow(QFrame* panel, int left, int top, int right, int bottom);
// Designed room between two items that gives way, down to nothing, where the window is small.
void AddGap(QBoxLayout* layout, int pixels);

// Sizes a dialog at its preferred size, but within the available area of the screen of the
// window it opens over, less the frame that window has: on a small screen every control stays
// in reach.
void FitDialogOnScreen(QDialog& dialog, const QWidget* over);

// Handles what is pending for the window, with a short time cap, so that it stays alive during
// long work.
void ProcessPendingEvent();
