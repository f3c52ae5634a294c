// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/readout_panel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/window_widgets.h"

namespace {

// The designed widths of the fields and the least they shrink to: a value such as "-1234.5"
// still shows whole.
constexpr int kTimeFieldWidth = 92;
constexpr int kTimeFieldMinimum = 64;
constexpr int kValueFieldWidth = 72;
constexpr int kValueFieldMinimum = 46;
constexpr int kFileFieldWidth = 343;
constexpr int kFileFieldMinimum = 100;

// Each field's text in the read-out, in the order of the panel's fields.
std::array<const std::string*, ReadoutPanel::kSampleFields> SampleTexts(const ReadoutTexts& texts) {
  // The pointers lead into texts and hold only as long as it does. The order must match the
  // constructor's: date and hour at 0 and 1, then each group box's fields from left to right.
  return {&texts.date,        &texts.hour,        &texts.string1Volt, &texts.string1Curr,
          &texts.string2Volt, &texts.string2Curr, &texts.volt1Out,    &texts.curr1Out,
          &texts.volt2Out,    &texts.curr2Out,    &texts.volt3Out,    &texts.curr3Out,
          &texts.power,       &texts.tempSys};
}

}  // namespace

// Lays out two rows, time and file name above and the group boxes below, and fills sampleFields_
// on the way. ShowSample and Clear use every slot without a null test, so each must be filled
// here.
ReadoutPanel::ReadoutPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Readout"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  rows->addLayout(top);

  QFrame* time = RaisedPanel(this, "PanelTime");
  QBoxLayout* timeRow = PanelRow(time, 18, 6, 6, 5);
  timeRow->addWidget(Caption(time, "Data date:"));
  AddGap(timeRow, 12);
  sampleFields_[0] = ReadOnlyEdit(time, "EditEventDate", kTimeFieldWidth, kTimeFieldMinimum);
  timeRow->addWidget(sampleFields_[0]);
  AddGap(timeRow, 31);
  timeRow->addWidget(Caption(time, "Data Hour:"));
  AddGap(timeRow, 12);
  sampleFields_[1] = ReadOnlyEdit(time, "EditEventHour", kTimeFieldWidth, kTimeFieldMinimum);
  timeRow->addWidget(sampleFields_[1]);
  top->addWidget(time);
  AddGap(top, 6);

  QFrame* file = RaisedPanel(this, "PanelFileLoaded");
  QBoxLayout* fileRow = PanelRow(file, 3, 6, 5, 5);
  fileRow->addWidget(Caption(file, "File loaded"));
  AddGap(fileRow, 6);
  loadedName_ = ReadOnlyEdit(file, "EditFile", kFileFieldWidth, kFileFieldMinimum);
  // The stretch here and on the panel below gives the spare width of the top row to the name,
  // while the time panel gets none.
  fileRow->addWidget(loadedName_, 1);
  top->addWidget(file, 1);
  AddGap(rows, 5);

  QFrame* values = RaisedPanel(this, "PanelValues");
  auto* groupRow = new QHBoxLayout(values);
  groupRow->setContentsMargins(5, 1, 5, 2);
  groupRow->setSpacing(6);
  struct Group {
    const char* title;
    const char* firstName;
    const char* firstUnit;
    const char* secondName;  // the current's field; none for Power and Temperature
  };
  const Group groups[] = {
      {" String1 ", "EditString1Volt", "V", "EditString1Curr"},
      {" String2 ", "EditString2Volt", "V", "EditString2Curr"},
      {" Inverter L1 ", "EditVolt1Out", "V", "EditCurr1Out"},
      {" Inverter L2 ", "EditVolt2Out", "V", "EditCurr2Out"},
      {" Inverter L3 ", "EditVolt3Out", "V", "EditCurr3Out"},
      {" Power  ", "EditPower", "W", nullptr},
      {" Temperature ", "EditTempSys", "\u00B0C", nullptr},
  };
  // Slots 0 and 1 are the date and the hour. Five groups of two fields and two of one take the
  // next 12, slots 2 to 13, which fills kSampleFields exactly; another field in the table needs a
  // larger array and a text in SampleTexts.
  size_t field = 2;
  for (const Group& group : groups) {
    auto* box = new QGroupBox(QString::fromUtf8(group.title), values);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(7, 2, 4, 0);
    lines->setSpacing(0);
    // Adds one field with its unit to the current box. It captures by reference, so each call
    // moves the shared field counter on.
    auto addLine = [&](const char* name, const char* unit) {
      auto* line = new QHBoxLayout;
      line->setSpacing(4);
      sampleFields_[field] = ReadOnlyEdit(box, name, kValueFieldWidth, kValueFieldMinimum);
      // The counter moves on only here, after the slot has been both filled and read.
      line->addWidget(sampleFields_[field++], 1);
      QLabel* unitLabel = Caption(box, unit);
      // Keeps the unit readable when the window narrows: the field beside it gives way, down to
      // its minimum.
      unitLabel->setMinimumWidth(unitLabel->sizeHint().width());
      line->addWidget(unitLabel);
      lines->addLayout(line);
    };
    addLine(group.firstName, group.firstUnit);
    // Power and Temperature have no second name and get a single line, so they take one slot each.
    if (group.secondName) {
      AddGap(lines, 7);
      addLine(group.secondName, "A");
    }
    AddGap(lines, 4);
    // Equal stretch shares the width among the boxes. Top alignment lets the boxes with one line
    // keep their own height instead of growing to that of the boxes with two.
    groupRow->addWidget(box, 1, Qt::AlignTop);
  }
  rows->addWidget(values);
}

// Matches texts to fields by index alone, so a wrong order in SampleTexts would show a value under
// another's caption without any error.
void ReadoutPanel::ShowSample(const ReadoutTexts& texts) {
  const auto shown = SampleTexts(texts);
  for (size_t field = 0; field < kSampleFields; ++field)
    sampleFields_[field]->setText(QString::fromStdString(*shown[field]));
}

void ReadoutPanel::Clear() {
  for (QLineEdit* field : sampleFields_) field->clear();
}

void ReadoutPanel::ShowLoadedName(const QString& name) {
  loadedName_->setText(name);
  loadedName_->setToolTip(name);
}
