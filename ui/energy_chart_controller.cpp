// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/energy_chart_controller.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <utility>

#include "ui/chart_layer.h"
#include "ui/energy_display.h"
#include "ui/health_markers.h"
#include "ui/window_widgets.h"

namespace {

// In pixels. The widest fixed row, Prev and Next, needs 8 + 66 + 8 + 66 = 148, and the two side
// margins of 5 make it 158, so a change to the buttons has 8 pixels to spare.
constexpr int kPanelWidth = 166;

// One colour per compared year, in the order of the years, again from the start after the last.
const QColor kYearColours[] = {
    QColor(31, 119, 180),  QColor(255, 127, 14), QColor(44, 160, 44),   QColor(214, 39, 40),
    QColor(148, 103, 189), QColor(140, 86, 75),  QColor(227, 119, 194), QColor(127, 127, 127),
    QColor(188, 189, 34),  QColor(23, 190, 207),
};

}  // namespace

// Builds the panel and the markers before connecting Hovered, since ShowHover uses both. Nothing
// is drawn yet: the first chart comes with ShowDisplay, which also shows the panel.
EnergyChartController::EnergyChartController(QWidget* panelParent, ChartLayer& chart,
                                             ViewState& view, HistoryTables& tables)
    : chart_(chart), view_(view), tables_(tables) {
  CreatePanel(panelParent);
  markers_ = new HealthDayMarkers(chart_);
  chart_.SetSeriesColor(ChartLayer::kBarSeries, Qt::red);
  panel_->hide();
  connect(&chart_, &ChartLayer::Hovered, this, &EnergyChartController::ShowHover);
}

void EnergyChartController::CreatePanel(QWidget* panelParent) {
  panel_ = RaisedPanel(panelParent, "PanelEnergyData");
  panel_->setFixedWidth(kPanelWidth);
  panel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
  auto* rows = new QVBoxLayout(panel_);
  // The side margin counts towards the indents below: 5 + 8 gives the 13 pixels of the views and
  // buttons, 5 + 12 the 17 of the title.
  rows->setContentsMargins(5, 0, 5, 0);
  // The views, Prev and Next stand 13 pixels from the panel's left, its title 17.
  auto indented = [](int indent) {
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addSpacing(indent);
    return line;
  };
  rows->setSpacing(0);
  dayView_ = Radio(panel_, "RadioButtonDay", "Day");
  // Checked before the toggled signals are connected, so that building the panel does not draw a
  // chart.
  dayView_->setChecked(true);
  monthView_ = Radio(panel_, "RadioButtonMonth", "Month");
  yearView_ = Radio(panel_, "RadioButtonYear", "Year");
  totalView_ = Radio(panel_, "RadioButtonTotal", "Total");
  compareView_ = Radio(panel_, "RadioButtonCompare", "Compare years");
  compareView_->hide();  // a choice of the whole archive's energy
  const std::pair<QRadioButton*, void (EnergyChartController::*)()> views[] = {
      {dayView_, &EnergyChartController::RadioButtonDayClick},
      {monthView_, &EnergyChartController::RadioButtonMonthClick},
      {yearView_, &EnergyChartController::RadioButtonYearClick},
      {totalView_, &EnergyChartController::RadioButtonTotalClick},
      {compareView_, &EnergyChartController::RadioButtonCompareClick}};
  // The views 30 pixels apart from the top, as designed.
  for (const auto& [button, handler] : views) {
    AddGap(rows, button == dayView_ ? 17 : 11);
    QHBoxLayout* line = indented(8);
    line->addWidget(button);
    rows->addLayout(line);
    // Choosing another view toggles two buttons, the old one off and the new one on; testing
    // selected makes that one redraw. Because toggled also fires for setChecked, ShowDisplay and
    // SetWholeArchive can change the view by checking a button.
    connect(button, &QRadioButton::toggled, this, [this, handler](bool selected) {
      if (selected) (this->*handler)();
    });
  }
  AddGap(rows, 12);
  rows->addWidget(Separator(panel_));
  AddGap(rows, 10);
  previousPeriod_ = Named(new QPushButton(panel_), "PngBitBtnPrev");
  previousPeriod_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/previous.svg")));
  nextPeriod_ = Named(new QPushButton(panel_), "PngBitBtnNext");
  nextPeriod_->setIcon(SvgIcon(QStringLiteral(":/ui/icons/next.svg")));
  previousPeriod_->setToolTip(QStringLiteral("Previous period"));
  nextPeriod_->setToolTip(QStringLiteral("Next period"));
  QHBoxLayout* steps = indented(8);
  for (QPushButton* button : {previousPeriod_, nextPeriod_}) {
    button->setFixedSize(66, 25);
    if (button == nextPeriod_) steps->addSpacing(8);
    steps->addWidget(button);
  }
  steps->addStretch(1);
  rows->addLayout(steps);
  connect(previousPeriod_, &QPushButton::clicked, this, &EnergyChartController::PngBitBtnPrevClick);
  connect(nextPeriod_, &QPushButton::clicked, this, &EnergyChartController::PngBitBtnNextClick);
  AddGap(rows, 47);
  periodTitle_ = Named(new QLabel(panel_), "Label8");
  QHBoxLayout* title = indented(12);
  title->addWidget(periodTitle_, 1);
  rows->addLayout(title);
  // The rest of the panel's designed height, so that it matches the sample display's panel.
  AddGap(rows, 115);
}

// The chart reports the pointer for the sample display too, hence the test of the panel, which is
// hidden whenever the energy display is not in use. A bar takes precedence over a health mark, and
// where there is neither, the old tooltip is taken away.
void EnergyChartController::ShowHover(QPoint pixel) {
  if (panel_->isHidden()) return;
  int group = -1;
  int index = -1;
  QWidget* surface = chart_.Surface();
  if (!chart_.BarAt(pixel, &group, &index)) {
    // A day's health mark sits above its bar and tells its findings while the pointer moves on it.
    const QPoint global = surface->mapToGlobal(pixel);
    if (const QString lines = markers_->LinesAt(global); !lines.isEmpty()) {
      QToolTip::showText(global, lines, markers_);
    } else {
      QToolTip::hideText();
    }
    return;
  }
  std::string text;
  // A group number of 0 or more means a bar of the year comparison, and -1 a bar of the plain bar
  // series. Within a group, index counts the bars present and not the months: in a year whose
  // records begin in April, index 0 is April, so the month is taken from the bar's x.
  if (group >= 0) {
    const ChartLayer::BarGroup& bars = chart_.BarGroups()[static_cast<size_t>(group)];
    text = ComparedMonthHoverText(bars.name.toInt(), bars.x[static_cast<size_t>(index)],
                                  bars.y[static_cast<size_t>(index)]);
  } else {
    text = EnergyBarHoverText(view_.energyView, wholeArchive_,
                              chart_.PointX(ChartLayer::kBarSeries, index),
                              chart_.PointY(ChartLayer::kBarSeries, index));
  }
  QToolTip::showText(surface->mapToGlobal(pixel), QString::fromStdString(text), surface);
}

// Sets every axis this display needs, since the sample display leaves its own settings on the
// shared chart, and then draws. The period left by HideDisplay is 0, which stands for the newest.
void EnergyChartController::ShowDisplay() {
  panel_->show();
  // The bars' own range and ticks, whatever the samples of a stretch had.
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) {
    time.startMargin = 0;
    time.endMargin = 0;
    time.calendar = false;
    time.automaticMinimum = time.automaticMaximum = true;
  });
  chart_.SetAxis(ChartAxis::Left, {.title = QStringLiteral("Energy (kWh)"),
                                   .automaticMinimum = true,
                                   .automaticMaximum = true,
                                   .increment = 2});
  ChangeAxis(chart_, ChartAxis::Right, [](ChartAxisSettings& current) { current.shown = false; });
  // If another view was selected, this draws through SelectEnergyView. If Day was already checked
  // no signal comes, and the DrawEnergyChart at the end does the drawing.
  dayView_->setChecked(true);
  for (int series = 0; series < ChartLayer::kLineSeriesCount; ++series)
    chart_.SetSeriesActive(series, false);
  chart_.SetSeriesActive(ChartLayer::kBarSeries, true);
  DrawEnergyChart();
}

// Takes back what would otherwise stay on the shared chart: the comparison's groups, the footnote
// in the bottom axis's title and the health marks. The chosen view is left alone, as ShowDisplay
// goes back to Day.
void EnergyChartController::HideDisplay() {
  view_.energyMonth = 0;
  view_.energyYear = 0;
  chart_.SetBarGroups({});
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) { time.title.clear(); });
  markers_->ShowBars({});
  panel_->hide();
}

void EnergyChartController::SetWholeArchive(bool wholeArchive) {
  // Stored first, because checking Day below redraws at once and that drawing reads it. In the
  // other cases nothing is redrawn here, so the caller has to see to it.
  wholeArchive_ = wholeArchive;
  compareView_->setVisible(wholeArchive);
  if (!wholeArchive && compareView_->isChecked()) dayView_->setChecked(true);
}

// Draws the view and period held in view_, and is where view changes, steps and ShowDisplay all
// end up. It also updates the title, the Prev and Next buttons and shownDays_, so these agree with
// the bars.
void EnergyChartController::DrawEnergyChart() {
  if (view_.energyView == kEnergyViewCompare) {
    markers_->ShowBars({});
    DrawYearComparison();
    return;
  }
  // Undoes what a comparison drawn before has left: its groups go and the plain bar series is
  // switched on again.
  chart_.SetBarGroups({});
  chart_.SetSeriesActive(ChartLayer::kBarSeries, true);
  EnergyPeriod period{view_.energyMonth, view_.energyYear};
  const EnergyChart chart =
      BuildEnergyChart(tables_.energyTable, view_.energyView, period, wholeArchive_);
  // The period is read back after the build, so a 0 that asked for the newest becomes the month
  // and year really shown. StepEnergyChart counts from these.
  view_.energyMonth = period.month;
  view_.energyYear = period.year;
  chart_.ClearSeries(ChartLayer::kBarSeries);
  std::vector<DateTime> days;
  for (const EnergyBar& bar : chart.bars) {
    chart_.AddPoint(ChartLayer::kBarSeries, bar.x, bar.kWh, QString::fromStdString(bar.label));
    // Days are collected in the day view alone; for the other views the empty list removes the
    // marks.
    if (view_.energyView == kEnergyViewDay) days.push_back(bar.x);
  }
  markers_->ShowBars(days);
  // The format and increment are changed when the chart asks for it; otherwise the axis keeps
  // those set before. The bar width below follows the same rule.
  if (chart.setsTimeAxis) {
    ChangeAxis(chart_, ChartAxis::Bottom, [&chart](ChartAxisSettings& time) {
      time.dateTimeFormat = QString::fromStdString(chart.dateTimeFormat);
      time.increment = chart.increment;
    });
  }
  if (chart.setsBarWidth) chart_.SetBarWidthAutomatic(chart.automaticBarWidth);
  ChangeAxis(chart_, ChartAxis::Bottom, [&chart](ChartAxisSettings& time) {
    time.title = QString::fromStdString(chart.footnote);
    time.labelsVisible = chart.timeLabels;
  });
  periodTitle_->setText(QString::fromStdString(chart.title));
  // The first value tells whether there are bars at all; with none, the two dates after it are not
  // to be relied on.
  shownDays_ = {!chart.bars.empty(), chart.oldestRecord, chart.newestRecord};
  // At the ends of the data Prev and Next would only show empty charts.
  previousPeriod_->setEnabled(chart.hasPrevious);
  nextPeriod_->setEnabled(chart.hasNext);
}

void EnergyChartController::RadioButtonDayClick() { SelectEnergyView(kEnergyViewDay); }
void EnergyChartController::RadioButtonMonthClick() { SelectEnergyView(kEnergyViewMonth); }
void EnergyChartController::RadioButtonYearClick() { SelectEnergyView(kEnergyViewYear); }
void EnergyChartController::RadioButtonTotalClick() { SelectEnergyView(kEnergyViewTotal); }
void EnergyChartController::RadioButtonCompareClick() { SelectEnergyView(kEnergyViewCompare); }

// Draws one bar group per year. All years use the same x for a month, so their bars for that month
// stand together, and the colour follows the year's place in the list: with ten colours, the
// eleventh year looks like the first.
void EnergyChartController::DrawYearComparison() {
  const YearComparison comparison = BuildYearComparison(tables_.energyTable);
  std::vector<ChartLayer::BarGroup> groups;
  DateTime oldest = 0, newest = 0;
  for (size_t k = 0; k < comparison.years.size(); ++k) {
    const ComparedYear& year = comparison.years[k];
    ChartLayer::BarGroup group{
        QString::number(year.year), kYearColours[k % std::size(kYearColours)], {}, {}};
    for (int month = 1; month <= 12; ++month) {
      // A month without records gets no bar rather than one of zero. x and y are filled together,
      // so one index serves both; months count from 1, the arrays from 0.
      if (!year.hasMonth[month - 1]) continue;
      group.x.push_back(ComparisonMonthX(month));
      group.y.push_back(year.monthKWh[month - 1]);
    }
    groups.push_back(std::move(group));
  }
  // Years exist only where there are records, so the first and last record can be read here. They
  // are taken as the oldest and newest, which relies on the table being in order of time.
  if (!comparison.years.empty()) {
    const DataTable& energy = tables_.energyTable;
    oldest = energy.FieldAt(0, kFieldDateTime);
    newest = energy.FieldAt(energy.RecordCount() - 1, kFieldDateTime);
  }
  chart_.ClearSeries(ChartLayer::kBarSeries);
  // The plain series is emptied and switched off, so the last view's bars do not stand among the
  // groups.
  chart_.SetSeriesActive(ChartLayer::kBarSeries, false);
  ChangeAxis(chart_, ChartAxis::Bottom, [](ChartAxisSettings& time) {
    // The months by name: the comparison has no year of its own to count them in.
    time.dateTimeFormat = QStringLiteral("MMM");
    // In days. It lies above the 28 from which TickKindOf steps date-time ticks by calendar
    // months, so ticks fall on the first of a month and not every 30 days.
    time.increment = 30;
    time.title = QStringLiteral("Month");
    time.labelsVisible = true;
  });
  chart_.SetBarGroups(groups);
  periodTitle_->setText(QString::fromStdString(comparison.title));
  shownDays_ = {!groups.empty(), oldest, newest};
  // All years are on show at once, so there is no period to step to. The next DrawEnergyChart of
  // another view sets both buttons anew.
  previousPeriod_->setEnabled(false);
  nextPeriod_->setEnabled(false);
}

// The period is reset to 0 because one left from the old view may not suit the new one; the
// drawing then fills in the newest.
void EnergyChartController::SelectEnergyView(uint8_t view) {
  view_.energyView = view;
  view_.energyMonth = 0;
  view_.energyYear = 0;
  DrawEnergyChart();
}

void EnergyChartController::PngBitBtnPrevClick() { StepEnergyChart(-1); }
void EnergyChartController::PngBitBtnNextClick() { StepEnergyChart(+1); }

// Steps from the period last drawn, by -1 or +1, and redraws. There is no check for the ends of
// the data here: DrawEnergyChart disables the button that would lead past them.
void EnergyChartController::StepEnergyChart(int step) {
  const EnergyPeriod period =
      StepEnergyPeriod(view_.energyView, {view_.energyMonth, view_.energyYear}, step);
  view_.energyMonth = period.month;
  view_.energyYear = period.year;
  DrawEnergyChart();
}
