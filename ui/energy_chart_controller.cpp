#include "ui/energy_chart_controller.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "ui/chart_layer.h"
#include "ui/energy_display.h"
#include "ui/window_widgets.h"

EnergyChartController::EnergyChartController(QWidget* panelParent, ChartLayer& chart,
                                             MainWindowState& state, HistoryTables& tables)
    : chart_(chart), state_(state), tables_(tables) {
  CreatePanel(panelParent);
  chart_.SetSeriesColor(ChartLayer::kBarSeries, Qt::red);
  panel_->hide();
}

void EnergyChartController::CreatePanel(QWidget* panelParent) {
  panel_ = RaisedPanel(panelParent, "PanelEnergyData", 8, 65, 166, 352);
  dayView_ = Radio(panel_, "RadioButtonDay", "Day", 14, 18);
  dayView_->setChecked(true);
  monthView_ = Radio(panel_, "RadioButtonMonth", "Month", 14, 48);
  yearView_ = Radio(panel_, "RadioButtonYear", "Year", 14, 78);
  totalView_ = Radio(panel_, "RadioButtonTotal", "Total", 14, 108);
  const std::pair<QRadioButton*, void (EnergyChartController::*)()> views[] = {
      {dayView_, &EnergyChartController::RadioButtonDayClick},
      {monthView_, &EnergyChartController::RadioButtonMonthClick},
      {yearView_, &EnergyChartController::RadioButtonYearClick},
      {totalView_, &EnergyChartController::RadioButtonTotalClick}};
  for (const auto& [button, handler] : views)
    connect(button, &QRadioButton::toggled, this, [this, handler](bool selected) {
      if (selected) (this->*handler)();
    });
  Separator(panel_, 139);
  previousPeriod_ = Place(new QPushButton(panel_), "PngBitBtnPrev", 14, 151, 66, 25);
  previousPeriod_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/previous.svg")));
  nextPeriod_ = Place(new QPushButton(panel_), "PngBitBtnNext", 88, 151, 66, 25);
  nextPeriod_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/next.svg")));
  previousPeriod_->setToolTip(QStringLiteral("Previous period"));
  nextPeriod_->setToolTip(QStringLiteral("Next period"));
  connect(previousPeriod_, &QPushButton::clicked, this, &EnergyChartController::PngBitBtnPrevClick);
  connect(nextPeriod_, &QPushButton::clicked, this, &EnergyChartController::PngBitBtnNextClick);
  periodTitle_ = Caption(panel_, "", 18, 223);
  periodTitle_->setObjectName(QStringLiteral("Label8"));
  periodTitle_->resize(140, periodTitle_->sizeHint().height());
}

void EnergyChartController::ShowDisplay() {
  panel_->show();
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) {
    time.startMargin = 0;
    time.endMargin = 0;
  });
  chart_.SetAxis(ChartAxis::Left, {.title = QStringLiteral("Energy (kWh)"),
                                   .automaticMinimum = true,
                                   .automaticMaximum = true,
                                   .increment = 2});
  ChangeAxis(chart_, ChartAxis::Right, [](ChartAxisSettings& current) { current.shown = false; });
  dayView_->setChecked(true);
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    chart_.SetSeriesActive(series, false);
  chart_.SetSeriesActive(ChartLayer::kBarSeries, true);
  DrawEnergyChart();
}

void EnergyChartController::HideDisplay() {
  state_.energyMonth = 0;
  state_.energyYear = 0;
  panel_->hide();
}

void EnergyChartController::DrawEnergyChart() {
  EnergyPeriod period{state_.energyMonth, state_.energyYear};
  const EnergyChart chart =
      BuildEnergyChart(tables_.ClientDataSetEnergy, state_.energyView, period);
  state_.energyMonth = period.month;
  state_.energyYear = period.year;
  chart_.ClearSeries(ChartLayer::kBarSeries);
  for (const EnergyBar& bar : chart.bars)
    chart_.AddPoint(ChartLayer::kBarSeries, bar.x, bar.kWh, QString::fromStdString(bar.label));
  if (chart.setsTimeAxis) {
    ChangeAxis(chart_, ChartAxis::Bottom, [&chart](ChartAxisSettings& time) {
      time.dateTimeFormat = QString::fromStdString(chart.dateTimeFormat);
      time.increment = chart.increment;
    });
  }
  if (chart.setsBarWidth) chart_.SetBarWidthAutomatic(chart.automaticBarWidth);
  periodTitle_->setText(QString::fromStdString(chart.title));
  shownDays_ = {!chart.bars.empty(), chart.oldestRecord, chart.newestRecord};
  // At the ends of the data Prev and Next would only show empty charts.
  previousPeriod_->setEnabled(chart.hasPrevious);
  nextPeriod_->setEnabled(chart.hasNext);
}

void EnergyChartController::RadioButtonDayClick() { SelectEnergyView(kEnergyViewDay); }
void EnergyChartController::RadioButtonMonthClick() { SelectEnergyView(kEnergyViewMonth); }
void EnergyChartController::RadioButtonYearClick() { SelectEnergyView(kEnergyViewYear); }
void EnergyChartController::RadioButtonTotalClick() { SelectEnergyView(kEnergyViewTotal); }

void EnergyChartController::SelectEnergyView(uint8_t view) {
  state_.energyView = view;
  state_.energyMonth = 0;
  state_.energyYear = 0;
  DrawEnergyChart();
  ChangeAxis(chart_, ChartAxis::Bottom,
             [view](ChartAxisSettings& time) { time.labelsVisible = view != kEnergyViewTotal; });
}

void EnergyChartController::PngBitBtnPrevClick() { StepEnergyChart(-1); }
void EnergyChartController::PngBitBtnNextClick() { StepEnergyChart(+1); }

void EnergyChartController::StepEnergyChart(int step) {
  const EnergyPeriod period =
      StepEnergyPeriod(state_.energyView, {state_.energyMonth, state_.energyYear}, step);
  state_.energyMonth = period.month;
  state_.energyYear = period.year;
  DrawEnergyChart();
}
