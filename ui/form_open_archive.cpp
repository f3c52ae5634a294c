#include "ui/form_open_archive.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <utility>

#include "archive/history_archive.h"
#include "history/history_messages.h"
#include "platform/message_box.h"

namespace {

// The controller's clock counts its days from this date.
const QDate kFirstClockDay(1970, 1, 1);

QTextCharFormat SampleDayFormat() {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setBackground(QColor(255, 200, 90));
  return format;
}

}  // namespace

TFormOpenArchive::TFormOpenArchive(QWidget* parent, HistoryArchive& archive,
                                   const std::string& inverter)
    : QDialog(parent),
      ComboBoxInverter(new QComboBox(this)),
      CalendarDays(new QCalendarWidget(this)),
      BtnOpen(nullptr),
      archive_(archive) {
  setWindowTitle(QStringLiteral("Open Archive"));
  ComboBoxInverter->setObjectName(QStringLiteral("ComboBoxInverter"));
  ComboBoxInverter->setEditable(true);
  ComboBoxInverter->setInsertPolicy(QComboBox::NoInsert);
  CalendarDays->setObjectName(QStringLiteral("CalendarDays"));
  CalendarDays->setGridVisible(true);
  CalendarDays->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  BtnOpen = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
  BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Inverter"), this));
  layout->addWidget(ComboBoxInverter);
  layout->addWidget(new QLabel(QStringLiteral("Days with samples are marked"), this));
  layout->addWidget(CalendarDays);
  layout->addWidget(buttons);

  std::vector<std::string> names;
  if (!archive_.Inverters(&names)) {
    platform::ShowMessageBox("Cannot read the archive: " + archive_.LastError(),
                             kHistoryMessageCaption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
  }
  for (const std::string& name : names) ComboBoxInverter->addItem(QString::fromStdString(name));
  ComboBoxInverter->setCurrentText(QString::fromStdString(inverter));
  MarkSampleDays();
  connect(ComboBoxInverter, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    BtnOpen->setEnabled(!name.isEmpty());
    MarkSampleDays();
  });
  connect(CalendarDays, &QCalendarWidget::activated, this, [this] {
    if (BtnOpen->isEnabled()) accept();
  });
  BtnOpen->setEnabled(!inverter.empty());
}

std::string TFormOpenArchive::Inverter() const {
  return ComboBoxInverter->currentText().toStdString();
}

ClockDay TFormOpenArchive::Day() const { return DayOf(CalendarDays->selectedDate()); }

QDate TFormOpenArchive::DateOf(ClockDay day) { return kFirstClockDay.addDays(day); }

ClockDay TFormOpenArchive::DayOf(const QDate& date) {
  return static_cast<ClockDay>(kFirstClockDay.daysTo(date));
}

void TFormOpenArchive::MarkSampleDays() {
  std::vector<ClockDay> days;
  if (!Inverter().empty() && !archive_.SampleDays(Inverter(), &days)) {
    platform::ShowMessageBox("Cannot read the archive: " + archive_.LastError(),
                             kHistoryMessageCaption, platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
  }
  for (ClockDay day : markedDays_) CalendarDays->setDateTextFormat(DateOf(day), {});
  markedDays_ = std::move(days);
  const QTextCharFormat marked = SampleDayFormat();
  for (ClockDay day : markedDays_) CalendarDays->setDateTextFormat(DateOf(day), marked);
  if (!markedDays_.empty()) CalendarDays->setSelectedDate(DateOf(markedDays_.back()));
}
