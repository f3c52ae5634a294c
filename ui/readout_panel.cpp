#include "ui/readout_panel.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/window_widgets.h"

namespace {

// Each field's text in the read-out, in the order of the panel's fields.
std::array<const std::string*, ReadoutPanel::kSampleFields> SampleTexts(const ReadoutTexts& texts) {
  return {&texts.date,        &texts.hour,        &texts.string1Volt, &texts.string1Curr,
          &texts.string2Volt, &texts.string2Curr, &texts.volt1Out,    &texts.curr1Out,
          &texts.volt2Out,    &texts.curr2Out,    &texts.volt3Out,    &texts.curr3Out,
          &texts.power,       &texts.tempSys};
}

}  // namespace

ReadoutPanel::ReadoutPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Readout"));
  QFrame* time = RaisedPanel(this, "PanelTime", 0, 0, 384, 34);
  Caption(time, "Data date:", 20, 11);
  sampleFields_[0] = ReadOnlyEdit(time, "EditEventDate", 93, 8, 92);
  Caption(time, "Data Hour:", 212, 10);
  sampleFields_[1] = ReadOnlyEdit(time, "EditEventHour", 284, 7, 92);

  QFrame* file = RaisedPanel(this, "PanelFileLoaded", 390, 0, 414, 34);
  Caption(file, "File loaded", 4, 10);
  loadedName_ = ReadOnlyEdit(file, "EditFile", 65, 7, 343);

  QFrame* values = RaisedPanel(this, "PanelValues", 0, 39, 804, 82);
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
  size_t field = 2;
  int x = 6;
  for (const Group& group : groups) {
    auto* box = new QGroupBox(QString::fromUtf8(group.title), values);
    box->setGeometry(x, 2, 108, group.secondName ? 77 : 49);
    sampleFields_[field++] = ReadOnlyEdit(box, group.firstName, 8, 20, 72);
    Caption(box, group.firstUnit, 84, 23);
    if (group.secondName) {
      sampleFields_[field++] = ReadOnlyEdit(box, group.secondName, 8, 48, 72);
      Caption(box, "A", 84, 51);
    }
    x += 114;
  }
}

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
