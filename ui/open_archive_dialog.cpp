// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/open_archive_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ui/archive_messages.h"

namespace {

// The controller's clock counts its days from this date.
const QDate kFirstClockDay(1970, 1, 1);

// How the calendar marks the days that hold samples, and those that hold energy alone.
const QColor kSampleDayColour(255, 200, 90);
const QColor kEnergyOnlyDayColour(170, 210, 255);

// LegendEntry reads the weight and the background back out of this format, so a change to either
// reaches the calendar and the legend together. Any other property set here would show on the
// calendar alone.
QTextCharFormat SampleDayFormat() {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setBackground(kSampleDayColour);
  return format;
}

// Sets no font weight, which LegendEntry reads as not bold.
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
  // A label paints no background of its own accord; without this the Window colour set below would
  // not show.
  swatch->setAutoFillBackground(true);
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Window, mark.background().color());
  swatch->setPalette(palette);
  // Measured after the font is set, so that bold digits are allowed for: the room of three digits
  // around a text of two.
  swatch->setFixedWidth(swatch->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  layout->addWidget(swatch);
  layout->addWidget(new QLabel(meaning, entry), 1);
  return entry;
}

}  // namespace

// Builds every widget before the catalog read starts in the last lines, since CatalogRead and
// MarkDays work on them. Until CatalogRead has run, the inverter list and Open are disabled and
// only Cancel ends the dialog.
OpenArchiveDialog::OpenArchiveDialog(QWidget* parent, const std::string& url,
                                     const std::string& inverter, StretchLength length)
    : QDialog(parent),
      ComboBoxInverter(new QComboBox(this)),
      CalendarDays(new QCalendarWidget(this)),
      ComboBoxLength(new QComboBox(this)),
      BtnOpen(nullptr),
      LabelReading(new QLabel(QString::fromUtf8("Reading the archive\u2026"), this)),
      url_(url),
      catalog_([this](ArchiveCatalog catalog) { CatalogRead(std::move(catalog)); }),
      days_([this](InverterDays days) {
        // The reading line is brought up to date before MarkDays, which may put up a notice about
        // a failed read.
        ShowReading();
        MarkDays(std::move(days));
      }) {
  setWindowTitle(QStringLiteral("Open Archive"));
  ComboBoxInverter->setObjectName(QStringLiteral("ComboBoxInverter"));
  ComboBoxInverter->setEditable(true);
  // By default Enter in an editable list adds the typed text as an item; this keeps the list to
  // the names CatalogRead puts there.
  ComboBoxInverter->setInsertPolicy(QComboBox::NoInsert);
  CalendarDays->setObjectName(QStringLiteral("CalendarDays"));
  CalendarDays->setGridVisible(true);
  CalendarDays->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  ComboBoxLength->setObjectName(QStringLiteral("ComboBoxLength"));
  // In the order of StretchLength.
  ComboBoxLength->addItems({QStringLiteral("a day"), QStringLiteral("a week"),
                            QStringLiteral("a month"), QStringLiteral("a year")});
  ComboBoxLength->setCurrentIndex(static_cast<int>(length));
  LabelReading->setObjectName(QStringLiteral("LabelReading"));
  // The dialog keeps its size when the reading ends.
  QSizePolicy keepsItsPlace = LabelReading->sizePolicy();
  keepsItsPlace.setRetainSizeWhenHidden(true);
  LabelReading->setSizePolicy(keepsItsPlace);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  // The accept role makes a click emit accepted, connected below. The button belongs to the box,
  // so it can only be made here and not with the other members.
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
  layout->addWidget(LabelReading);
  layout->addWidget(buttons);

  // The inverter is chosen once the archive has told which it holds.
  ComboBoxInverter->setCurrentText(QString::fromStdString(inverter));
  ComboBoxInverter->setEnabled(false);
  BtnOpen->setEnabled(false);
  // Connected after the text is set above, so the proposed inverter starts no read of its own. The
  // signal comes with each edit of the text: typing "ab" asks for the days of "a" and then of
  // "ab".
  connect(ComboBoxInverter, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    BtnOpen->setEnabled(!name.isEmpty());
    ReadDays(name.toStdString());
  });
  // A double-click obeys the same condition as Open: nothing is accepted before the catalog has
  // come or while the name is empty. A read of days still under way does not hold it back.
  connect(CalendarDays, &QCalendarWidget::activated, this, [this] {
    if (BtnOpen->isEnabled()) accept();
  });
  CalendarDays->installEventFilter(this);
  // The lambda holds copies of both strings, because the read runs on another thread and the
  // constructor's reference parameters may be gone by then.
  catalog_.Start([url, inverter] { return ReadArchiveCatalog(url, inverter); });
  ShowReading();
}

// Takes the result of the first read. An archive that did not open ends the dialog as cancelled;
// otherwise the list is filled and enabled and the proposed inverter's days are marked.
void OpenArchiveDialog::CatalogRead(ArchiveCatalog catalog) {
  ShowReading();
  if (!catalog.opened) {
    // Relies on a catalog that is not opened carrying a failure; it is dereferenced without a
    // test.
    ShowArchiveNotice(*catalog.failure);
    reject();
    return;
  }
  // A failure of the days is told by MarkDays below, so the catalog's own is told only when the
  // days have none, and the user gets one notice rather than two.
  if (catalog.failure && !catalog.days.failure) ShowArchiveNotice(*catalog.failure);
  {
    // The proposed inverter's days came with the catalog: no read of them again.
    const QSignalBlocker quiet(ComboBoxInverter);
    for (const std::string& name : catalog.inverters)
      ComboBoxInverter->addItem(QString::fromStdString(name));
    // Set after the items, because the first item added to an empty list becomes the current one
    // and replaces the text. The list is editable, so a name that is not among the items stands as
    // well.
    ComboBoxInverter->setCurrentText(QString::fromStdString(catalog.days.inverter));
  }
  ComboBoxInverter->setEnabled(true);
  // The handler that sets the button did not run while the signals were blocked, so its state is
  // set here.
  BtnOpen->setEnabled(!catalog.days.inverter.empty());
  // Moved from last, once the inverter and the failure in it have been read.
  MarkDays(std::move(catalog.days));
}

// Runs at each change of the inverter's text. The marks of the former inverter stay until MarkDays
// gets the new days.
void OpenArchiveDialog::ReadDays(const std::string& inverter) {
  if (inverter.empty()) {
    // With no name there is nothing to read: a read under way is given up first, then the empty
    // result takes the marks off and leaves the selected day as it is.
    days_.Drop();
    MarkDays({});
  } else {
    // Copies url_ into the lambda instead of capturing this, so the reading thread does not touch
    // the dialog.
    days_.Start([url = url_, inverter] { return ReadInverterDays(url, inverter); });
  }
  ShowReading();
}

void OpenArchiveDialog::ShowReading() { LabelReading->setVisible(Reading()); }

bool OpenArchiveDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the calendar's year field ends the year's editing there; passed on, it would reach
  // the dialog's Open and load a day the user has not chosen yet. On the days themselves the
  // calendar takes Enter as their choice before it could come here.
  if (watched == CalendarDays && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

std::string OpenArchiveDialog::Inverter() const {
  return ComboBoxInverter->currentText().toStdString();
}

ClockDay OpenArchiveDialog::Day() const { return DayOf(CalendarDays->selectedDate()); }

StretchLength OpenArchiveDialog::Length() const {
  // The index is -1 when no item is current; it is raised to 0, the first length, before the cast.
  return static_cast<StretchLength>(std::max(0, ComboBoxLength->currentIndex()));
}

// Day 0 is 1 January 1970 and day 31 is 1 February 1970. DayOf is the inverse.
QDate OpenArchiveDialog::DateOf(ClockDay day) { return kFirstClockDay.addDays(day); }

ClockDay OpenArchiveDialog::DayOf(const QDate& date) {
  return static_cast<ClockDay>(kFirstClockDay.daysTo(date));
}

// Expects both lists sorted from oldest to newest: set_difference needs that order, and the newest
// day is taken from their ends. After a failure the marks are still replaced by whatever days came
// with it.
void OpenArchiveDialog::MarkDays(InverterDays days) {
  if (days.failure) ShowArchiveNotice(*days.failure);
  // An empty format takes a mark off. This must come before the two lists are replaced, as they
  // are the only record of which dates are marked.
  for (const auto* marked : {&sampleDays_, &energyOnlyDays_})
    for (ClockDay day : *marked) CalendarDays->setDateTextFormat(DateOf(day), {});
  sampleDays_ = std::move(days.samples);
  energyOnlyDays_.clear();
  // Keeps the energy days that have no samples: energy on 3, 4 and 5 with samples on 4 leaves 3
  // and 5. It reads sampleDays_, which must already hold the new days.
  std::set_difference(days.energy.begin(), days.energy.end(), sampleDays_.begin(),
                      sampleDays_.end(), std::back_inserter(energyOnlyDays_));
  const QTextCharFormat sampleMark = SampleDayFormat();
  for (ClockDay day : sampleDays_) CalendarDays->setDateTextFormat(DateOf(day), sampleMark);
  const QTextCharFormat energyMark = EnergyOnlyDayFormat();
  for (ClockDay day : energyOnlyDays_) CalendarDays->setDateTextFormat(DateOf(day), energyMark);
  if (sampleDays_.empty() && energyOnlyDays_.empty()) return;
  // The newest day may be in either list, and back() must not be called on an empty one. With
  // samples up to day 10 and energy alone on day 12, day 12 is selected.
  ClockDay newest = sampleDays_.empty() ? energyOnlyDays_.back() : sampleDays_.back();
  if (!energyOnlyDays_.empty()) newest = std::max(newest, energyOnlyDays_.back());
  // Also turns the calendar to that day's month. It does not emit activated, so it cannot accept
  // the dialog.
  CalendarDays->setSelectedDate(DateOf(newest));
}
