// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sample_chart_controller.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "ui/chart_layer.h"
#include "ui/grad_shape.h"
#include "ui/readout_panel.h"
#include "ui/window_settings.h"
#include "ui/window_widgets.h"

namespace {

constexpr int kPowerStartMargin = 37;
constexpr int kTemperatureEndMargin = 23;
constexpr double kOneHour = 1.0 / 24.0;
// What + leaves of the time shown, and - takes back.
constexpr double kKeyZoomFactor = 0.5;
// The left axis of the sample display: voltages and power on a fixed range.
ChartAxisSettings VoltagePowerAxis() {
  return {.title = QStringLiteral("Voltage (V) - Power (W)"),
          .maximum = 1027,
          .increment = 100,
          .startMargin = 2};
}

// The chart is probed this many rows down from its top for the line under a click, or all of
// its rows where it is taller.
constexpr int kProbeRows = 450;
constexpr int kPanelWidth = 166;
// The cursor line starts this far below the chart's top and ends this much shorter than it.
constexpr int kCursorLineTop = 4;
// On a chart 411 pixels high the line is 387 long; starting at row 4, it ends 20 pixels above the
// bottom.
constexpr int kCursorLineShortfall = 24;

// The colour behind a channel's controls and that of its line on the chart are held apart because
// they differ for the fourth and fifth channels.
struct ChannelColours {
  QColor swatch;
  QColor line;
};
const std::array<ChannelColours, kChannels> kChannelColours = {{
    {QColor(255, 0, 0), QColor(255, 0, 0)},
    {QColor(255, 128, 0), QColor(255, 128, 0)},
    {QColor(255, 255, 0), QColor(255, 255, 0)},
    {QColor(0, 255, 0), QColor(0, 255, 64)},
    {QColor(0, 128, 128), QColor(64, 128, 128)},
    {QColor(0, 255, 255), QColor(0, 255, 255)},
    {QColor(0, 0, 255), QColor(0, 0, 255)},
    {QColor(0, 0, 0), QColor(0, 0, 0)},
}};

int ValidChannel(int channel) { return channel >= 0 && channel < kChannels ? channel : 0; }

// Where a channel's controls and colours lie in their arrays; those of channel 0 for any index
// that is no channel.
size_t ChannelSlot(int channel) { return static_cast<size_t>(ValidChannel(channel)); }

// The font of a drop-down list narrowed for its longest item to fit the list's designed width in
// the style in use, never below the least stretch. Each stretch tried loads a font of its own (a
// millisecond at start-up): the widths follow the stretch nearly in proportion, so each try is
// where the one before says the items fit, and the first is a little below where the widths in
// the list's own font say so, since each letter's width is rounded to whole pixels. For the same
// reason only the items near the widest in the list's own font can be the widest narrowed; the
// others are not measured again.
QFont CondensedToFit(const QComboBox* combo) {
  constexpr int kLeastStretch = 70;
  constexpr int kRoundingMargin = 2;
  constexpr int kNearWidestPercent = 90;
  // The option takes over the list's present size, so the room found, and the font fitted to it,
  // hold for that size and style.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  const int room =
      combo->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
          .width() -
      2;
  QFont font = combo->font();
  std::vector<std::pair<int, QString>> items;
  const QFontMetrics designed(font);
  for (int i = 0; i < combo->count(); ++i)
    items.emplace_back(designed.horizontalAdvance(combo->itemText(i)), combo->itemText(i));
  int width = 0;
  for (const auto& item : items) width = std::max(width, item.first);
  // From here on the widest item is wider than the room, so the first stretch tried lies below
  // 100.
  if (width <= room) return font;
  std::vector<QString> widest;
  // With a widest item of 120 pixels, items from 108 pixels on are kept for measuring.
  for (const auto& [designedWidth, text] : items)
    if (designedWidth * 100 >= width * kNearWidestPercent) widest.push_back(text);
  // With a room of 80 and a widest item of 100 the first try is 80 - 2 = 78. If the items then
  // measure 82, the next is 78 * 80 / 82 = 76. A room of 80 for 120 gives 64, which is raised to
  // 70 and accepted without measuring.
  for (int stretch = 100 * room / width - kRoundingMargin;;) {
    font.setStretch(std::max(stretch, kLeastStretch));
    if (stretch <= kLeastStretch) break;
    const QFontMetrics narrowed(font);
    width = 0;
    for (const QString& text : widest) width = std::max(width, narrowed.horizontalAdvance(text));
    if (width <= room) break;
    // The stretch falls by at least one each time round, so the loop ends at a fit or at the least
    // stretch.
    stretch = std::min(stretch - 1, stretch * room / width);
  }
  return font;
}

}  // namespace

SampleChartController::SampleChartController(QWidget* panelParent, ChartLayer& chart,
                                             ReadoutPanel& readout, ViewState& view,
                                             const LoadedHistory& history, HistoryTables& tables,
                                             WindowSettings& settings)
    : chart_(chart),
      readout_(readout),
      view_(view),
      history_(history),
      tables_(tables),
      settings_(settings) {
  CreatePanel(panelParent);
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    chart_.SetSeriesColor(series, kChannelColours[ChannelSlot(series)].line);
  connect(&chart_, &ChartLayer::ClickSeries, this, &SampleChartController::OnClickSeries);
  connect(&chart_, &ChartLayer::ClickBackground, this,
          &SampleChartController::Chart1ClickBackground);
  connect(&chart_, &ChartLayer::Hovered, this, &SampleChartController::ShowHover);
  connect(&chart_, &ChartLayer::DoubleClicked, &chart_, &ChartLayer::ResetTimeZoom);
  CreateCursorLine();
  SetUpChartDesign();

  // The lists are alike: they share their items, and one fitting serves them all.
  QComboBox* first = quantityChoosers_[0];
  for (const Quantity& quantity : Quantities()) first->addItem(QString::fromLatin1(quantity.text));
  const QFont condensed = CondensedToFit(first);
  for (int channel = 0; channel < kChannels; ++channel) {
    QComboBox* combo = ChannelCombo(channel);
    if (combo != first) combo->setModel(first->model());
    combo->setFont(condensed);
    combo->setCurrentIndex(-1);
    combo->setEnabled(false);
    ChannelSwatch(channel)->SetVisible(true);
  }
  RestoreChannels();
  panel_->hide();
}

TGradShape* SampleChartController::ChannelSwatch(int channel) const {
  return swatches_[ChannelSlot(channel)];
}

QCheckBox* SampleChartController::ChannelCheck(int channel) const {
  return ticks_[ChannelSlot(channel)];
}

QComboBox* SampleChartController::ChannelCombo(int channel) const {
  return quantityChoosers_[ChannelSlot(channel)];
}

int SampleChartController::ChannelSeries(int channel) { return ValidChannel(channel); }

// Builds the panel from top to bottom: the channel rows, the choice between all samples and a
// single day, and the buttons that step through an archive. Controls are stored by channel slot,
// where the Channel... accessors find them.
void SampleChartController::CreatePanel(QWidget* panelParent) {
  panel_ = RaisedPanel(panelParent, "PanelData");
  panel_->setFixedWidth(kPanelWidth);
  panel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  auto* rows = new QVBoxLayout(panel_);
  rows->setContentsMargins(7, 0, 5, 0);
  rows->setSpacing(0);
  AddGap(rows, 9);
  for (int channel = 0; channel < kChannels; ++channel) {
    const QByteArray number = QByteArray::number(channel + 1);
    const QColor colour = kChannelColours[ChannelSlot(channel)].swatch;
    // Rows 35 pixels apart; the fourth is a pixel shorter, as designed.
    if (channel > 0) AddGap(rows, channel == 4 ? 4 : 3);

    // The swatch lies under the tick and the quantity chooser and is as large as their row.
    auto* row = new QGridLayout;
    // The swatch is created before the tick and the list because later siblings are stacked above
    // earlier ones; created after them, it would cover them.
    auto* swatch = Named(new TGradShape(panel_), ("GradShape" + number).constData());
    // With its own size ignored, the swatch fills the grid cell, whose height comes from the
    // controls placed in the same cell below.
    swatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    swatch->SetShape(GradShapeType::RoundRect);
    swatch->SetRoundFactor(10);
    swatch->SetFaceColor(colour);
    swatch->SetGradColor(colour);
    swatches_[ChannelSlot(channel)] = swatch;
    row->addWidget(swatch, 0, 0);

    auto* check = Named(new QCheckBox(panel_), ("CheckBox" + number).constData());
    check->setFixedSize(17, 17);
    // The tick box paints its own background in the swatch's colour, so that it blends into the
    // swatch beneath.
    QPalette checkPalette = check->palette();
    checkPalette.setColor(QPalette::Window, colour);
    check->setPalette(checkPalette);
    check->setAutoFillBackground(true);
    ticks_[ChannelSlot(channel)] = check;
    // The clicked signal comes from the user and not from setChecked, so restoring the ticks
    // neither draws nor writes settings. Drawing goes first because DrawChannel updates the
    // quantity that RememberChannel stores.
    connect(check, &QCheckBox::clicked, this, [this, channel] {
      DrawChannel(channel);
      RememberChannel(channel);
    });

    QComboBox* combo = DropDownList(panel_, ("ComboBox" + number).constData(), 120);
    quantityChoosers_[ChannelSlot(channel)] = combo;
    // As with the tick, activated is not sent for setCurrentIndex, so DrawChannel can set the list
    // without calling itself again.
    connect(combo, &QComboBox::activated, this, [this, channel] {
      DrawChannel(channel);
      RememberChannel(channel);
    });

    auto* controls = new QVBoxLayout;
    controls->setSpacing(0);
    AddGap(controls, 5);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(6, 0, 6, 0);
    line->setSpacing(3);
    line->addWidget(check);
    line->addWidget(combo);
    controls->addLayout(line);
    AddGap(controls, channel == 3 ? 5 : 6);
    row->addLayout(controls, 0, 0);
    rows->addLayout(row);
  }
  AddGap(rows, 11);
  rows->addWidget(Separator(panel_));
  AddGap(rows, 5);
  allSamples_ = Radio(panel_, "RadioButtonAllSamples", "All samples");
  // Checked before its signal is connected: the handler uses the day list, which does not exist
  // yet at this point.
  allSamples_->setChecked(true);
  auto* allSamplesLine = new QHBoxLayout;
  allSamplesLine->addSpacing(5);
  allSamplesLine->addWidget(allSamples_);
  rows->addLayout(allSamplesLine);
  AddGap(rows, 1);
  auto* dayLine = new QHBoxLayout;
  dayLine->setSpacing(0);
  dayLine->addSpacing(6);
  singleDay_ = Radio(panel_, "RadioButtonSingleDay", "Single day");
  dayLine->addWidget(singleDay_);
  dayLine->addStretch(1);
  dayChooser_ = DropDownList(panel_, "ComboBoxSingleDay", 54);
  dayChooser_->setEnabled(false);
  dayLine->addWidget(dayChooser_);
  dayLine->addSpacing(6);
  rows->addLayout(dayLine);
  AddGap(rows, 5);
  // Through the archive, by the length of the stretch shown; only while a stretch is.
  stretchSteps_ = new QWidget(panel_);
  auto* steps = new QHBoxLayout(stretchSteps_);
  steps->setContentsMargins(8, 0, 6, 5);
  previousStretch_ = Named(new QPushButton(stretchSteps_), "BtnStretchPrev");
  previousStretch_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/previous.svg")));
  previousStretch_->setToolTip(QStringLiteral("Previous stretch"));
  nextStretch_ = Named(new QPushButton(stretchSteps_), "BtnStretchNext");
  nextStretch_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/next.svg")));
  nextStretch_->setToolTip(QStringLiteral("Next stretch"));
  for (QPushButton* button : {previousStretch_, nextStretch_}) {
    button->setFixedSize(66, 25);
    steps->addWidget(button);
  }
  steps->addStretch(1);
  rows->addWidget(stretchSteps_);
  stretchSteps_->hide();
  // The argument is the direction, -1 for back and +1 for on. The test covers an empty step
  // function, which cannot be called.
  connect(previousStretch_, &QPushButton::clicked, this, [this] {
    if (stepStretch_) stepStretch_(-1);
  });
  connect(nextStretch_, &QPushButton::clicked, this, [this] {
    if (stepStretch_) stepStretch_(+1);
  });
  // A change of choice toggles both buttons; the one being switched off is ignored, so one handler
  // runs per change. Unlike clicked, toggled also reports a change made by code, which ShowDisplay
  // makes use of.
  connect(allSamples_, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) RadioButtonAllSamplesClick();
  });
  connect(singleDay_, &QRadioButton::toggled, this, [this](bool selected) {
    if (selected) RadioButtonSingleDayClick();
  });
  connect(dayChooser_, &QComboBox::activated, this,
          &SampleChartController::ComboBoxSingleDayChange);
}

void SampleChartController::CreateCursorLine() {
  // The cursor line is a shape one pixel wide lying on the chart as its child, so moving it needs
  // no redrawing of the series.
  cursorLine_ = Named(new TGradShape(&chart_), "Bevel1");
  cursorLine_->setGeometry(0, kCursorLineTop, 1, chart_.height() - kCursorLineShortfall);
  cursorLine_->SetShape(GradShapeType::Rectangle);
  cursorLine_->SetFaceColor(Qt::black);
  cursorLine_->SetGradColor(Qt::black);
  cursorLine_->SetPen(QPen(Qt::NoPen));
  cursorLine_->raise();
  connect(&chart_, &ChartLayer::TimeAxisMoved, this,
          &SampleChartController::KeepCursorLineOnItsTime);
  // The filter watches the chart's size so that the line's length can follow it.
  chart_.installEventFilter(this);
}

// The length is never less than one pixel: a chart 20 high would otherwise give 20 - 24 = -4. The
// event is passed on to the base class, so the chart still handles its own resize.
bool SampleChartController::eventFilter(QObject* watched, QEvent* event) {
  // The cursor line spans the chart as designed (387 of 411 pixels) at any size.
  if (watched == &chart_ && event->type() == QEvent::Resize)
    cursorLine_->resize(1, std::max(1, chart_.height() - kCursorLineShortfall));
  return QObject::eventFilter(watched, event);
}

// Sets the axes' starting state. DrawChannel later changes the format, step and margins of the
// time axis, and ShowDisplay sets the left axis anew.
void SampleChartController::SetUpChartDesign() {
  chart_.SetAxis(ChartAxis::Bottom, {.automaticMinimum = true,
                                     .automaticMaximum = true,
                                     .increment = 30,
                                     .dateTimeFormat = QStringLiteral("dd/MM")});
  chart_.SetAxis(ChartAxis::Left, VoltagePowerAxis());
  chart_.SetAxis(ChartAxis::Right, {.title = QStringLiteral("Current (A) - Temperature (\u00B0C)"),
                                    .maximum = 20,
                                    .increment = 1,
                                    .startMargin = 2});
  chart_.SetAxis(ChartAxis::PowerScale,
                 {.automaticMaximum = true, .increment = 500, .startMargin = 2});
  chart_.SetAxis(ChartAxis::TemperatureScale,
                 {.automaticMaximum = true, .increment = 10, .startMargin = 2});
}

// Puts the kept quantities into the view state and leaves the lists without a selection;
// DrawChannel selects the quantity when it first draws the channel. Settings that hold no channels
// make ShowDisplay tick the first-start set instead.
void SampleChartController::RestoreChannels() {
  firstStart_ = !settings_.KeepsChannels();
  for (int channel = 0; channel < kChannels; ++channel) {
    const WindowSettings::Channel kept = settings_.ChannelAt(channel);
    view_.channelQuantity[channel] = kept.quantity;
    ChannelCheck(channel)->setChecked(kept.ticked);
  }
}

// The quantity comes from the view state and not from the list, because the list of an unticked
// channel has no selection. An unticked channel is thus stored with the quantity it last showed.
WindowSettings::Channel SampleChartController::ChannelShown(int channel) const {
  return {ChannelCheck(channel)->isChecked(), view_.channelQuantity[ValidChannel(channel)]};
}

// Normally stores the one channel that changed. After a first start the channels ticked by code
// are not in the settings yet, so the first change stores all of them: unticking the second
// channel then also keeps the first and third as ticked.
void SampleChartController::RememberChannel(int channel) {
  if (!keepAllChannels_) {
    settings_.SetChannel(channel, ChannelShown(channel));
    return;
  }
  keepAllChannels_ = false;
  std::array<WindowSettings::Channel, kChannels> shown{};
  for (int each = 0; each < kChannels; ++each)
    shown[static_cast<size_t>(each)] = ChannelShown(each);
  settings_.SetChannels(shown);
}

// Ticks the first three channels for power and the two string voltages. It draws nothing itself;
// ShowDisplay calls it before drawing, and clearing the flag keeps a later ShowDisplay from
// undoing the user's choice.
void SampleChartController::TickFirstStartChannels() {
  firstStart_ = false;
  const int quantities[] = {kQuantityPower, kQuantityStringVoltage1, kQuantityStringVoltage2};
  for (size_t channel = 0; channel < std::size(quantities); ++channel) {
    view_.channelQuantity[channel] = quantities[channel];
    ticks_[channel]->setChecked(true);
  }
  // They are kept with the user's first change, not before: a start that changed nothing is a
  // first start again, and the window does not wait for the settings file while it opens.
  keepAllChannels_ = true;
}

void SampleChartController::ShowDisplay() {
  hidden_ = false;
  if (firstStart_) TickFirstStartChannels();
  panel_->show();
  allSamples_->setChecked(true);
  // The total view hides the time labels and the energy display the current scale.
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) { time.labelsVisible = true; });
  ChangeAxis(chart_, ChartAxis::Right, [](ChartAxisSettings& current) { current.shown = true; });
  chart_.SetAxis(ChartAxis::Left, VoltagePowerAxis());

  dayRuns_ = BuildDayList(tables_.sampleTable);
  dayChooser_->clear();
  for (const DayRun& run : dayRuns_) dayChooser_->addItem(QString::fromStdString(run.text));
  dayChooser_->setCurrentIndex(-1);

  chart_.SetSeriesActive(ChartLayer::kBarSeries, false);
  DrawEveryChannel();
  const int series = FirstActiveLineSeries();
  const int cursor = view_.cursorIndex;
  const int x = series >= 0 && cursor != 0 && cursor >= view_.firstShownIndex &&
                        cursor <= view_.lastShownIndex
                    ? chart_.PointPixelX(series, cursor - view_.firstShownIndex)
                    : -1;
  // What the read-out showed belongs to the history shown before.
  if (x >= 0) {
    ShowReadout(cursor, x);
  } else {
    ClearReadout();
  }
  BringCursorIntoShownRange();
  chart_.setFocus();
}

// An empty function ends the stepping: the buttons disappear and the line break goes back to 0.
void SampleChartController::SetStretchSteps(std::function<void(int)> step) {
  stepStretch_ = std::move(step);
  stretchSteps_->setVisible(static_cast<bool>(stepStretch_));
  // A day or more without samples is a gap in the archive, not a night.
  chart_.SetLineBreak(stepStretch_ ? 1.0 : 0.0);
}

void SampleChartController::SetStretchDays(DateTime from, DateTime to) {
  stretchFrom_ = from;
  stretchTo_ = to;
}

void SampleChartController::EnableStretchSteps(bool previous, bool next) {
  previousStretch_->setEnabled(previous);
  nextStretch_->setEnabled(next);
}

void SampleChartController::RedrawKeepingView() {
  const QString chosenDay = dayChooser_->currentText();
  dayRuns_ = BuildDayList(tables_.sampleTable);
  dayChooser_->clear();
  for (const DayRun& run : dayRuns_) dayChooser_->addItem(QString::fromStdString(run.text));
  dayChooser_->setCurrentIndex(view_.allSamplesMode ? -1 : dayChooser_->findText(chosenDay));
  ClearReadout();
  DrawEveryChannel();
  // The rows are those of another reading: the cursor starts again at the first sample shown.
  view_.cursorIndex = view_.firstShownIndex;
}

// The flag makes mouse clicks and keys do nothing here until ShowDisplay clears it, so another
// display can use the chart.
void SampleChartController::HideDisplay() {
  ClearReadout();
  panel_->hide();
  hidden_ = true;
}

void SampleChartController::DrawChannel(int channel) {
  QCheckBox* check = ChannelCheck(channel);
  QComboBox* combo = ChannelCombo(channel);
  // The series index is also the channel's own index, brought into range.
  const int series = ChannelSeries(channel);
  if (!check->isChecked()) {
    chart_.ClearSeries(series);
    combo->setEnabled(false);
    combo->setCurrentIndex(-1);
    chart_.SetSeriesActive(series, false);
    ClearReadoutIfNoChannel();
    return;
  }
  combo->setEnabled(true);
  if (combo->currentIndex() < 0) {
    const int remembered = view_.channelQuantity[series];
    combo->setCurrentIndex(remembered == -1 ? series : remembered);
  }
  const int quantity = combo->currentIndex();
  const int offset = QuantityOffset(quantity);
  view_.channelQuantity[series] = quantity;
  chart_.ClearSeries(series);
  const DataTable& table = tables_.sampleTable;
  const int field = offset / 2 - 1;
  auto addPoint = [&](int row) {
    const auto raw = static_cast<uint16_t>(table.FieldAt(row, field));
    chart_.AddPoint(series, table.FieldAt(row, kFieldDateTime), SampleValue(raw, offset));
  };

  if (view_.allSamplesMode) {
    view_.firstShownIndex = 0;
    view_.lastShownIndex = table.RecordCount() - 1;
    for (int row = 0; row < table.RecordCount(); ++row) addPoint(row);
    // A stretch of the archive spans its days whole, from the first to the end of the last, on
    // the calendar's ticks.
    const bool archive = static_cast<bool>(stepStretch_);
    ChangeAxis(chart_, ChartAxis::Bottom, [this, archive](ChartAxisSettings& time) {
      time.dateTimeFormat = QStringLiteral("dd/MM");
      time.increment = 1;
      time.calendar = archive;
      time.automaticMinimum = time.automaticMaximum = !archive;
      time.minimum = stretchFrom_;
      time.maximum = stretchTo_;
    });
  } else {
    // Each entry of the day list stands for its own run of rows, so a day number that occurs
    // in two months shows one day only.
    const int day = dayChooser_->currentIndex();
    if (day >= 0 && day < static_cast<int>(dayRuns_.size())) {
      const DayRun& run = dayRuns_[static_cast<size_t>(day)];
      bool first = true;
      for (int row = run.firstRow; row <= run.lastRow; ++row) {
        if (static_cast<uint16_t>(table.FieldAt(row, kFieldReserved)) == kFillerReserved) continue;
        addPoint(row);
        if (first) view_.firstShownIndex = row;
        first = false;
        view_.lastShownIndex = row;
      }
    }
    ChangeAxis(chart_, ChartAxis::Bottom, [this](ChartAxisSettings& time) {
      time.dateTimeFormat = QStringLiteral("hh:mm");
      time.increment = kOneHour;
      time.calendar = static_cast<bool>(stepStretch_);
      time.automaticMinimum = time.automaticMaximum = true;
    });
  }

  chart_.SetSeriesActive(series, true);
  chart_.AttachSeries(series, Quantities()[static_cast<size_t>(quantity)].scale);
  ChangeAxis(chart_, ChartAxis::Bottom, [quantity](ChartAxisSettings& time) {
    if (quantity == kQuantityPower) time.startMargin = kPowerStartMargin;
    if (quantity == kQuantitySystemTemperature) time.endMargin = kTemperatureEndMargin;
  });
}

ShownOnChart SampleChartController::WhatTheChartShows() const {
  ShownOnChart shown;
  for (int channel = 0; channel < kChannels; ++channel) {
    const int series = ChannelSeries(channel);
    const int points = chart_.PointCount(series);
    if (!chart_.SeriesActive(series) || points == 0) continue;
    // A zoomed chart shows the days of the part in view.
    DateTime first = chart_.PointX(series, 0);
    DateTime last = chart_.PointX(series, points - 1);
    if (chart_.TimeZoomed()) {
      DateTime lower, upper;
      chart_.TimeRange(&lower, &upper);
      first = std::clamp(first, lower, upper);
      last = std::clamp(last, lower, upper);
      shown.zoomed = true;
    }
    shown.days = {true, shown.days.any ? std::min(shown.days.first, first) : first,
                  shown.days.any ? std::max(shown.days.last, last) : last};
    const int quantity = view_.channelQuantity[series];
    if (quantity < 0 || quantity >= kQuantityCount) continue;
    shown.lines.push_back({QString::fromLatin1(Quantities()[static_cast<size_t>(quantity)].text),
                           kChannelColours[ChannelSlot(channel)].line});
  }
  return shown;
}

void SampleChartController::DrawEveryChannel() {
  // Other samples: the whole of them is shown again.
  chart_.ResetTimeZoom();
  for (int channel = 0; channel < kChannels; ++channel) DrawChannel(channel);
}

// Runs when a channel is switched off; the cursor line and the fields stay as long as another
// channel is ticked.
void SampleChartController::ClearReadoutIfNoChannel() {
  for (int channel = 0; channel < kChannels; ++channel)
    if (ChannelCheck(channel)->isChecked()) return;
  ClearReadout();
}

// The mode is set before drawing because DrawChannel reads it, and the cursor is clamped after
// drawing because that sets the range.
void SampleChartController::RadioButtonAllSamplesClick() {
  view_.allSamplesMode = true;
  dayChooser_->setEnabled(false);
  dayChooser_->setCurrentIndex(-1);
  DrawEveryChannel();
  ClearReadout();
  BringCursorIntoShownRange();
}

void SampleChartController::RadioButtonSingleDayClick() {
  view_.allSamplesMode = false;
  dayChooser_->setEnabled(true);
  // A day chosen at once: the first, rather than lines that show all samples beside a day list
  // that names none.
  dayChooser_->setCurrentIndex(dayRuns_.empty() ? -1 : 0);
  ClearReadout();
  DrawEveryChannel();
  BringCursorIntoShownRange();
}

void SampleChartController::ComboBoxSingleDayChange() {
  DrawEveryChannel();
  BringCursorIntoShownRange();
}

void SampleChartController::BringCursorIntoShownRange() {
  // A cursor outside the samples shown starts again at the first of them, as after a first load.
  if (view_.cursorIndex < view_.firstShownIndex || view_.cursorIndex > view_.lastShownIndex)
    view_.cursorIndex = view_.firstShownIndex;
}

// Gives the lowest active series, or -1 for none. DrawChannel gives the ticked channels the same
// rows, so one series is enough to place the cursor.
int SampleChartController::FirstActiveLineSeries() const {
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    if (chart_.SeriesActive(series)) return series;
  return -1;
}

void SampleChartController::ShowReadout(int index, int x) {
  // A stretch of the archive has as many slots as it has samples; a row that stands for none
  // shows nothing rather than the sample shown before.
  const int slot = SampleSlotOfRow(tables_, index);
  if (slot < 0 || slot >= static_cast<int>(history_.sampleRecords.size())) {
    ClearReadout();
    return;
  }
  cursorLine_->move(x, cursorLine_->y());
  cursorLine_->SetVisible(true);
  cursorTime_ = chart_.TimeAtPixelX(x);
  readout_.ShowSample(FormatReadout(history_.sampleRecords[static_cast<size_t>(slot)]));
}

void SampleChartController::KeepCursorLineOnItsTime() {
  if (!cursorLine_->Visible()) return;
  // A time zoomed out of view has its line beside the chart, until it comes back into view.
  const int x = chart_.PixelXOfTime(cursorTime_);
  const QRect plot = chart_.PlotRect();
  cursorLine_->move(x >= plot.left() && x <= plot.right() + 1 ? x : -cursorLine_->width() - 1,
                    cursorLine_->y());
}

// The cursor index is kept, so the arrow keys go on from the sample last marked.
void SampleChartController::ClearReadout() {
  cursorLine_->SetVisible(false);
  readout_.Clear();
}

void SampleChartController::OnClickSeries(int, int pointIndex, Qt::MouseButton button,
                                          QPoint pixel) {
  if (hidden_ || button != Qt::LeftButton || FirstActiveLineSeries() < 0) return;
  // Points are numbered from 0 within the rows shown: with 288 as the first row, point 12 gives
  // index 300.
  const int index = view_.firstShownIndex + pointIndex;
  ShowReadout(index, pixel.x());
  view_.cursorIndex = index;
  chart_.setFocus();
}

// Handles a click beside the lines. It counts only on the plot, an axis or an axis title, with the
// left button and with a drawn line to refer to.
void SampleChartController::Chart1ClickBackground(Qt::MouseButton button, QPoint pixel) {
  if (!history_.samplesLoaded || hidden_) return;
  const ChartPart part = chart_.PartAt(pixel);
  if (part != ChartPart::Axis && part != ChartPart::PlotRect && part != ChartPart::AxisTitle)
    return;
  if (button != Qt::LeftButton) return;
  const int series = FirstActiveLineSeries();
  if (series < 0 || chart_.PointCount(series) == 0) return;
  int pointIndex = -1;
  // Goes down the clicked column row by row until the first active line is hit, so a click above
  // or below the line finds the sample at that position.
  for (int y = 0; y < std::max(kProbeRows, chart_.height()) && pointIndex < 0; ++y)
    pointIndex = chart_.HitTest(series, QPoint(pixel.x(), y));
  const int lastPoint = view_.lastShownIndex - view_.firstShownIndex;
  // A column that the line does not cross, or a point beyond the range, selects the last row
  // shown.
  view_.cursorIndex = pointIndex < 0 || pointIndex > lastPoint ? view_.lastShownIndex
                                                               : view_.firstShownIndex + pointIndex;
  ShowReadout(view_.cursorIndex, pixel.x());
  chart_.setFocus();
}

void SampleChartController::ShowHover(QPoint pixel) {
  if (hidden_ || chart_.PartAt(pixel) != ChartPart::PlotRect) {
    if (!hidden_) QToolTip::hideText();
    return;
  }
  // Every drawn line has a point per shown sample: the first line's nearest gives the time.
  std::vector<HoveredValue> values;
  DateTime time = 0;
  for (int channel = 0; channel < kChannels; ++channel) {
    const int series = ChannelSeries(channel);
    if (!chart_.SeriesActive(series)) continue;
    const int k = chart_.NearestPoint(series, pixel.x());
    if (k < 0) continue;
    if (values.empty()) time = chart_.PointX(series, k);
    values.push_back({view_.channelQuantity[series], chart_.PointY(series, k)});
  }
  if (values.empty()) {
    QToolTip::hideText();
    return;
  }
  QWidget* surface = chart_.Surface();
  QToolTip::showText(surface->mapToGlobal(pixel), QString::fromUtf8(SampleHoverText(time, values)),
                     surface);
}

bool SampleChartController::KeyDown(int key) {
  if (hidden_) return false;
  // The zoom keys belong to the chart while it has the focus; elsewhere they are the controls'.
  if (chart_.hasFocus() && (key == Qt::Key_Home || key == Qt::Key_Plus || key == Qt::Key_Equal ||
                            key == Qt::Key_Minus)) {
    if (key == Qt::Key_Home) chart_.ResetTimeZoom();
    if (key == Qt::Key_Plus || key == Qt::Key_Equal) chart_.ZoomTime(kKeyZoomFactor);
    if (key == Qt::Key_Minus) chart_.ZoomTime(1 / kKeyZoomFactor);
    return true;
  }
  if (key == Qt::Key_Left) {
    if (view_.cursorIndex > view_.firstShownIndex) --view_.cursorIndex;
  } else if (key == Qt::Key_Right) {
    if (view_.cursorIndex < view_.lastShownIndex) ++view_.cursorIndex;
  } else {
    return false;
  }
  const int series = FirstActiveLineSeries();
  const int point = view_.cursorIndex - view_.firstShownIndex;
  if (series >= 0 && point < chart_.PointCount(series)) {
    // A zoomed view follows the cursor.
    if (point >= 0) chart_.BringTimeIntoView(chart_.PointX(series, point));
    const int x = chart_.PointPixelX(series, point);
    if (x >= 0) ShowReadout(view_.cursorIndex, x);
  }
  return true;
}
