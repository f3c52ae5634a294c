// The sample chart and the switch between the sample and the energy display.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/chart_layer.h"
#include "ui/energy_display.h"
#include "ui/form_data_view.h"

namespace {

// Draws the sample table as one line series per checked channel, over all rows or one day, and the
// energy table as bars on the same chart. The control handlers store the new mode, view or period
// in state_ first and then redraw, because DrawChannel and DrawEnergyChart read their settings
// from there. DrawChannel also records the first and last row shown, and the cursor is brought
// into that range after the drawing. Both displays share the axes, so ComboBoxFileChange sets
// again what the other display changed.
constexpr int kPowerStartMargin = 37;
constexpr int kTemperatureEndMargin = 23;
// Date-time values count in days, so an hour is a twenty-fourth and an increment of 1 is a day.
constexpr double kOneHour = 1.0 / 24.0;

}  // namespace

// Rebuilds one channel's series from its check box and quantity list. An unchecked channel loses
// its points and its list selection, but channelQuantity keeps the quantity for the next time it
// is checked.
void TFormDataView::DrawChannel(int channel) {
  QCheckBox* check = ChannelCheck(channel);
  QComboBox* combo = ChannelCombo(channel);
  // The series index is also the channel's own index, brought into range.
  const int series = ChannelSeries(channel);
  if (!check->isChecked()) {
    Chart1->ClearSeries(series);
    combo->setEnabled(false);
    combo->setCurrentIndex(-1);
    Chart1->SetSeriesActive(series, false);
    ClearReadoutIfNoChannel();
    return;
  }
  combo->setEnabled(true);
  if (combo->currentIndex() < 0) {
    // A remembered -1 means that nothing was chosen yet, and the channel then takes the quantity
    // of its own number: series 3 starts with quantity 3.
    const int remembered = state_->channelQuantity[series];
    combo->setCurrentIndex(remembered == -1 ? series : remembered);
  }
  const int quantity = combo->currentIndex();
  const int offset = QuantityOffset(quantity);
  state_->channelQuantity[series] = quantity;
  Chart1->ClearSeries(series);
  const DataTable& table = tables_.ClientDataSetData;
  // Turns the quantity's offset into a field index: offset 2 is field 0, offset 10 is field 4.
  const int field = offset / 2 - 1;
  auto addPoint = [&](int row) {
    const auto raw = static_cast<uint16_t>(table.FieldAt(row, field));
    Chart1->AddPoint(series, table.FieldAt(row, kFieldDateTime), SampleValue(raw, offset));
  };

  if (state_->allSamplesMode) {
    state_->firstShownIndex = 0;
    // An empty table gives a last index of -1, below the first; BringCursorIntoShownRange then
    // still yields 0.
    state_->lastShownIndex = table.RecordCount() - 1;
    for (int row = 0; row < table.RecordCount(); ++row) addPoint(row);
    Chart1->SetAxisDateTimeFormat(ChartAxis::Bottom, QStringLiteral("dd/MM"));
    Chart1->SetAxisIncrement(ChartAxis::Bottom, 1);
  } else {
    // Each entry of the day list stands for its own run of rows, so a day number that occurs
    // in two months shows one day only.
    const int day = ComboBoxSingleDay->currentIndex();
    // With no day chosen (-1) no points are added and the shown range keeps its earlier values.
    if (day >= 0 && day < static_cast<int>(dayRuns_.size())) {
      const DayRun& run = dayRuns_[static_cast<size_t>(day)];
      bool first = true;
      for (int row = run.firstRow; row <= run.lastRow; ++row) {
        // Filler rows are left out of the curve and cannot become the ends of the shown range: a
        // run of rows 100 to 110 with fillers at both ends gives 101 to 109.
        if (static_cast<uint16_t>(table.FieldAt(row, kFieldReserved)) == kFillerReserved) continue;
        addPoint(row);
        if (first) state_->firstShownIndex = row;
        first = false;
        state_->lastShownIndex = row;
      }
    }
    Chart1->SetAxisDateTimeFormat(ChartAxis::Bottom, QStringLiteral("hh:mm"));
    Chart1->SetAxisIncrement(ChartAxis::Bottom, kOneHour);
  }

  Chart1->SetSeriesActive(series, true);
  Chart1->AttachSeries(series, Quantities()[static_cast<size_t>(quantity)].scale);
  if (quantity == kQuantityPower) Chart1->SetAxisStartMargin(ChartAxis::Bottom, kPowerStartMargin);
  if (quantity == kQuantitySystemTemperature)
    Chart1->SetAxisEndMargin(ChartAxis::Bottom, kTemperatureEndMargin);
}

// Asks the check boxes rather than the series, so the answer is right even halfway through a loop
// that has not yet redrawn the later channels.
void TFormDataView::ClearReadoutIfNoChannel() {
  for (int channel = 0; channel < kChannels; ++channel)
    if (ChannelCheck(channel)->isChecked()) return;
  ClearReadout();
}

// Index 0 shows the samples, any other index the energy display.
void TFormDataView::ComboBoxFileChange() {
  if (ComboBoxFile->currentIndex() == 0) {
    state_->energyMonth = 0;
    state_->energyYear = 0;
    PanelData->show();
    PanelEnergyData->hide();
    RadioButtonAllSamples->setChecked(true);
    // The total view hides the time labels and the energy display the current scale.
    Chart1->SetAxisLabelsVisible(ChartAxis::Bottom, true);
    Chart1->SetAxisVisible(ChartAxis::Right, true);
    Chart1->SetAxisStartMargin(ChartAxis::Left, 2);
    Chart1->SetAxisTitle(ChartAxis::Left, QStringLiteral("Voltage (V) - Power (W)"));
    Chart1->SetAxisAutomatic(ChartAxis::Left, false, false);
    Chart1->SetAxisMinimum(ChartAxis::Left, 0);
    Chart1->SetAxisMaximum(ChartAxis::Left, 1027);
    Chart1->SetAxisIncrement(ChartAxis::Left, 100);

    // The list is filled in the order of dayRuns_, because DrawChannel uses the list's index to
    // find the run. Both must be rebuilt together, and before the channels are drawn.
    dayRuns_ = BuildDayList(tables_.ClientDataSetData);
    ComboBoxSingleDay->clear();
    for (const DayRun& run : dayRuns_) ComboBoxSingleDay->addItem(QString::fromStdString(run.text));
    // A combo box selects the first item added to it when empty, so the selection is taken back.
    ComboBoxSingleDay->setCurrentIndex(-1);

    Chart1->SetSeriesActive(ChartLayer::kBarSeries, false);
    for (int channel = 0; channel < kChannels; ++channel) DrawChannel(channel);
    // The active channels are all drawn from the same rows, so any one of them can place the
    // cursor. Its point number counts from the first row shown: cursor 150 with first row 100 is
    // point 50. The points must already be drawn, and a cursor at 0 brings up no read-out.
    const int series = FirstActiveLineSeries();
    const int cursor = state_->cursorIndex;
    if (series >= 0 && cursor != 0 && cursor >= state_->firstShownIndex &&
        cursor <= state_->lastShownIndex) {
      const int x = Chart1->PointPixelX(series, cursor - state_->firstShownIndex);
      if (x >= 0) ShowReadout(cursor, x);
    }
    BringCursorIntoShownRange();
    Chart1->setFocus();
    return;
  }

  ClearReadout();
  PanelData->hide();
  PanelEnergyData->show();
  // Takes back the bottom margins that DrawChannel sets for power and system temperature.
  Chart1->SetAxisStartMargin(ChartAxis::Bottom, 0);
  Chart1->SetAxisEndMargin(ChartAxis::Bottom, 0);
  Chart1->SetAxisStartMargin(ChartAxis::Left, 0);
  Chart1->SetAxisTitle(ChartAxis::Left, QStringLiteral("Energy (kWh)"));
  Chart1->SetAxisAutomatic(ChartAxis::Left, true, true);
  Chart1->SetAxisIncrement(ChartAxis::Left, 2);
  Chart1->SetAxisVisible(ChartAxis::Right, false);
  RadioButtonDay->setChecked(true);
  // The line series are only made inactive; their points stay until DrawChannel clears them.
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    Chart1->SetSeriesActive(series, false);
  Chart1->SetSeriesActive(ChartLayer::kBarSeries, true);
  DrawEnergyChart();
}

void TFormDataView::RadioButtonAllSamplesClick() {
  // Must be set before the loop, since DrawChannel chooses its rows by it.
  state_->allSamplesMode = true;
  ComboBoxSingleDay->setEnabled(false);
  ComboBoxSingleDay->setCurrentIndex(-1);
  for (int channel = 0; channel < kChannels; ++channel) DrawChannel(channel);
  ClearReadout();
  BringCursorIntoShownRange();
}

// Draws nothing itself: the curves of a day come with ComboBoxSingleDayChange, once one is chosen.
void TFormDataView::RadioButtonSingleDayClick() {
  state_->allSamplesMode = false;
  ComboBoxSingleDay->setEnabled(true);
  ComboBoxSingleDay->setCurrentIndex(-1);
  ClearReadout();
  BringCursorIntoShownRange();
}

void TFormDataView::ComboBoxSingleDayChange() {
  for (int channel = 0; channel < kChannels; ++channel) DrawChannel(channel);
  BringCursorIntoShownRange();
}

// Limits the cursor to the rows last drawn: with rows 100 to 150 shown, 500 becomes 150 and 20
// becomes 100. The lower limit is applied last and so wins if the range is empty.
void TFormDataView::BringCursorIntoShownRange() {
  state_->cursorIndex =
      std::max(state_->firstShownIndex, std::min(state_->cursorIndex, state_->lastShownIndex));
}

// Returns -1 when no line series is active, which callers must check before using it as a series.
int TFormDataView::FirstActiveLineSeries() const {
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    if (Chart1->SeriesActive(series)) return series;
  return -1;
}

void TFormDataView::DrawEnergyChart() {
  // The period is handed over as a local and copied back, so state_ holds what BuildEnergyChart
  // leaves in it, and stepping goes on from there.
  EnergyPeriod period{state_->energyMonth, state_->energyYear};
  const EnergyChart chart =
      BuildEnergyChart(tables_.ClientDataSetEnergy, state_->energyView, period);
  state_->energyMonth = period.month;
  state_->energyYear = period.year;
  Chart1->ClearSeries(ChartLayer::kBarSeries);
  for (const EnergyBar& bar : chart.bars) Chart1->AddPoint(ChartLayer::kBarSeries, bar.x, bar.kWh);
  // A chart that does not set the time axis leaves the format and increment of the previous one in
  // place.
  if (chart.setsTimeAxis) {
    Chart1->SetAxisDateTimeFormat(ChartAxis::Bottom, QString::fromStdString(chart.dateTimeFormat));
    Chart1->SetAxisIncrement(ChartAxis::Bottom, chart.increment);
  }
  if (chart.setsBarWidth) Chart1->SetBarWidthAutomatic(chart.automaticBarWidth);
  Label8->setText(QString::fromStdString(chart.title));
}

void TFormDataView::RadioButtonDayClick() { SelectEnergyView(kEnergyViewDay); }
void TFormDataView::RadioButtonMonthClick() { SelectEnergyView(kEnergyViewMonth); }
void TFormDataView::RadioButtonYearClick() { SelectEnergyView(kEnergyViewYear); }
void TFormDataView::RadioButtonTotalClick() { SelectEnergyView(kEnergyViewTotal); }

// Clears month and year so that the new view does not start from the previous view's period.
void TFormDataView::SelectEnergyView(uint8_t view) {
  state_->energyView = view;
  state_->energyMonth = 0;
  state_->energyYear = 0;
  DrawEnergyChart();
  // The previous and next buttons work in the day and month views; the year and total views
  // disable them.
  const bool stepping = view == kEnergyViewDay || view == kEnergyViewMonth;
  PngBitBtnPrev->setEnabled(stepping);
  PngBitBtnNext->setEnabled(stepping);
  Chart1->SetAxisLabelsVisible(ChartAxis::Bottom, view != kEnergyViewTotal);
}

void TFormDataView::PngBitBtnPrevClick() { StepEnergyChart(-1); }
void TFormDataView::PngBitBtnNextClick() { StepEnergyChart(+1); }

void TFormDataView::StepEnergyChart(int step) {
  const EnergyPeriod period =
      StepEnergyPeriod(state_->energyView, {state_->energyMonth, state_->energyYear}, step);
  // Stored before the redraw, because DrawEnergyChart takes its period from state_.
  state_->energyMonth = period.month;
  state_->energyYear = period.year;
  DrawEnergyChart();
}
