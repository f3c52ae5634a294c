// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_open_archive.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

#include "archive/history_archive.h"
#include "history/history_messages.h"
#include "platform/message_box.h"
#include "ui/archive_messages.h"

namespace {

// The controller's clock counts its days from this date.
const QDate kFirstClockDay(1970, 1, 1);

// How the calendar marks the days that hold samples, and those that hold energy alone.
const QColor kSampleDayColour(255, 200, 90);
const QColor kEnergyOnlyDayColour(170, 210, 255);

// Used for the calendar's days and for the legend's swatch alike, so a change here keeps the two
// matching.
QTextCharFormat SampleDayFormat() {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setBackground(kSampleDayColour);
  return format;
}

// Sets no font weight, which LegendEntry reads as not bold, so its swatch shows plain digits.
QTextCharFormat EnergyOnlyDayFormat() {
  QTextCharFormat format;
  format.setBackground(kEnergyOnlyDayColour);
  return format;
}

// One entry of the legend: a swatch of the mark and what it stands for.
QWidget* LegendEntry(QWidget* parent, const QTextCharFormat& mark, const QString& meaning) {
  auto* entry = new QWidget(parent);
  auto* layout = new QHBoxLayout(entry);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* swatch = new QLabel(QStringLiteral("15"), entry);
  QFont font = swatch->font();
  font.setBold(mark.fontWeight() == QFont::Bold);
  swatch->setFont(font);
  swatch->setAlignment(Qt::AlignCenter);
  // A label leaves its background unpainted by default; without this the Window colour set below
  // would not show.
  swatch->setAutoFillBackground(true);
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Window, mark.background().color());
  swatch->setPalette(palette);
  // Measured after setFont, so bold digits are allowed for; the width of three digits leaves a
  // margin around the two shown.
  swatch->setFixedWidth(swatch->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  layout->addWidget(swatch);
  layout->addWidget(new QLabel(meaning, entry), 1);
  return entry;
}

}  // namespace

// Keeps a reference to the archive, which must outlive the dialog. The inverter list is filled
// before the text signal is connected, so the archive's days are read once here rather than for
// every intermediate text.
TFormOpenArchive::TFormOpenArchive(QWidget* parent, HistoryArchive& archive,
                                   const std::string& inverter, StretchLength length)
    : QDialog(parent),
      ComboBoxInverter(new QComboBox(this)),
      CalendarDays(new QCalendarWidget(this)),
      ComboBoxLength(new QComboBox(this)),
      BtnOpen(nullptr),
      archive_(archive) {
  setWindowTitle(QStringLiteral("Open Archive"));
  ComboBoxInverter->setObjectName(QStringLiteral("ComboBoxInverter"));
  // The name may also be typed, so it need not be one the archive holds; NoInsert keeps typed
  // names out of the list.
  ComboBoxInverter->setEditable(true);
  ComboBoxInverter->setInsertPolicy(QComboBox::NoInsert);
  CalendarDays->setObjectName(QStringLiteral("CalendarDays"));
  CalendarDays->setGridVisible(true);
  CalendarDays->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  ComboBoxLength->setObjectName(QStringLiteral("ComboBoxLength"));
  // In the order of StretchLength.
  ComboBoxLength->addItems({QStringLiteral("a day"), QStringLiteral("a week"),
                            QStringLiteral("a month"), QStringLiteral("a year")});
  ComboBoxLength->setCurrentIndex(static_cast<int>(length));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  BtnOpen = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
  BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* choice = new QLabel(QString::fromUtf8(kArchiveDayChoiceText), this);
  choice->setObjectName(QStringLiteral("LabelDayChoice"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Inverter"), this));
  layout->addWidget(ComboBoxInverter);
  auto* calendarRow = new QHBoxLayout;
  calendarRow->addWidget(CalendarDays, 1);
  auto* lengthColumn = new QVBoxLayout;
  lengthColumn->addWidget(new QLabel(QStringLiteral("Samples of"), this));
  lengthColumn->addWidget(ComboBoxLength);
  lengthColumn->addStretch(1);
  calendarRow->addLayout(lengthColumn);
  layout->addLayout(calendarRow);
  layout->addWidget(LegendEntry(this, SampleDayFormat(), QStringLiteral("Days with samples")));
  layout->addWidget(
      LegendEntry(this, EnergyOnlyDayFormat(), QStringLiteral("Days with energy but no samples")));
  layout->addWidget(choice);
  layout->addWidget(buttons);

  std::vector<std::string> names;
  // A failed read is reported and the dialog still opens; a name can be typed even then.
  if (!archive_.Inverters(&names)) ReadFailed();
  for (const std::string& name : names) ComboBoxInverter->addItem(QString::fromStdString(name));
  // Adding the first item made it current; this puts the given name in its place, even when it is
  // empty or not in the list.
  ComboBoxInverter->setCurrentText(QString::fromStdString(inverter));
  MarkDays();
  // Runs for each typed character too, so a half-typed name reads the archive again and usually
  // just clears the marks.
  connect(ComboBoxInverter, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    BtnOpen->setEnabled(!name.isEmpty());
    MarkDays();
  });
  // A day chosen by double click or Enter accepts the dialog without going through the button, so
  // the rule that an inverter must be named is checked here as well.
  connect(CalendarDays, &QCalendarWidget::activated, this, [this] {
    if (BtnOpen->isEnabled()) accept();
  });
  BtnOpen->setEnabled(!inverter.empty());
  CalendarDays->installEventFilter(this);
}

bool TFormOpenArchive::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the calendar's year field ends the year's editing there; passed on, it would reach
  // the dialog's Open and load a day the user has not chosen yet. On the days themselves the
  // calendar takes Enter as their choice before it could come here.
  if (watched == CalendarDays && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

std::string TFormOpenArchive::Inverter() const {
  return ComboBoxInverter->currentText().toStdString();
}

ClockDay TFormOpenArchive::Day() const { return DayOf(CalendarDays->selectedDate()); }

StretchLength TFormOpenArchive::Length() const {
  // The index is -1 when nothing is selected; that becomes 0, the first length. Index 2, "a
  // month", is the third value of StretchLength.
  return static_cast<StretchLength>(std::max(0, ComboBoxLength->currentIndex()));
}

// Day 0 is 1 January 1970 and day 31 is 1 February 1970; DayOf is the inverse.
QDate TFormOpenArchive::DateOf(ClockDay day) { return kFirstClockDay.addDays(day); }

ClockDay TFormOpenArchive::DayOf(const QDate& date) {
  return static_cast<ClockDay>(kFirstClockDay.daysTo(date));
}

// Reads the archive's last error, so call it straight after the failed read, before another call
// to the archive.
void TFormOpenArchive::ReadFailed() {
  platform::ShowMessageBox(
      "Cannot read the archive: " + ArchiveErrorReason(archive_.LastError()) + ".",
      kHistoryMessageCaption, platform::MessageButtons::Ok, platform::MessageIcon::Error);
}

// Both lists are read before any mark changes. The calendar's formats are then replaced, and the
// newest marked day is selected.
void TFormOpenArchive::MarkDays() {
  std::vector<ClockDay> samples;
  std::vector<ClockDay> energy;
  // An empty name skips the reads and leaves both lists empty, which just removes the old marks.
  if (!Inverter().empty() &&
      (!archive_.SampleDays(Inverter(), &samples) || !archive_.EnergyDays(Inverter(), &energy))) {
    ReadFailed();
    // The first read may have succeeded before the second failed; dropping both avoids showing
    // half the picture.
    samples.clear();
    energy.clear();
  }
  // The two members are the record of which days carry a mark, so the old marks must go before the
  // lists are replaced.
  for (const auto* days : {&sampleDays_, &energyOnlyDays_})
    for (ClockDay day : *days) CalendarDays->setDateTextFormat(DateOf(day), {});
  sampleDays_ = std::move(samples);
  energyOnlyDays_.clear();
  // Needs both lists in ascending order, as does taking back() for the newest day below. Energy on
  // days 10, 11 and 12 with samples on day 11 leaves 10 and 12.
  std::set_difference(energy.begin(), energy.end(), sampleDays_.begin(), sampleDays_.end(),
                      std::back_inserter(energyOnlyDays_));
  const QTextCharFormat sampleMark = SampleDayFormat();
  for (ClockDay day : sampleDays_) CalendarDays->setDateTextFormat(DateOf(day), sampleMark);
  const QTextCharFormat energyMark = EnergyOnlyDayFormat();
  for (ClockDay day : energyOnlyDays_) CalendarDays->setDateTextFormat(DateOf(day), energyMark);
  // With no marked day the selection stays as it was, and back() is not called on an empty list.
  if (sampleDays_.empty() && energyOnlyDays_.empty()) return;
  ClockDay newest = sampleDays_.empty() ? energyOnlyDays_.back() : sampleDays_.back();
  // With samples up to day 100 and energy alone up to day 103, day 103 is selected.
  if (!energyOnlyDays_.empty()) newest = std::max(newest, energyOnlyDays_.back());
  CalendarDays->setSelectedDate(DateOf(newest));
}
