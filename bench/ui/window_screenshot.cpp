// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a picture of the main window as the offscreen platform draws it:
//   ui_window_screenshot OUTPUT.png [HISTORY-FILE [CHANNELS | VIEW[-STEPS] | compare]]
// CHANNELS is a string of channel numbers to check, such as "125" (default: none). VIEW (day,
// month, year or total) shows the energy display in that view, STEPS periods back with Prev:
// "month-1" is the month view of the year before the newest. "compare" imports the history into
// an archive of its own and shows that archive's years compared; "archive-year" fills an archive
// of its own with a year of the simulated inverter's downloads and shows that year's samples
// (no HISTORY-FILE then: give "-"). "hover" shows the tooltip of the samples in the middle of
// the chart.
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_location.h"
#include "archive/archive_stretch.h"
#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "sim/history_generator.h"
#include "ui/chart_layer.h"
#include "ui/energy_chart_controller.h"
#include "ui/main_window.h"
#include "ui/window_settings.h"

namespace {

// The energy view's radio button for "VIEW[-STEPS]", or nullptr; *steps takes STEPS.
const char* EnergyViewButton(const char* choice, int* steps) {
  static const char* const kViews[][2] = {{"day", "RadioButtonDay"},
                                          {"month", "RadioButtonMonth"},
                                          {"year", "RadioButtonYear"},
                                          {"total", "RadioButtonTotal"}};
  for (const auto& [name, button] : kViews) {
    const size_t length = std::strlen(name);
    if (std::strncmp(choice, name, length) != 0) continue;
    if (choice[length] != '\0' && choice[length] != '-') continue;
    *steps = choice[length] == '-' ? std::atoi(choice + length + 1) : 0;
    return button;
  }
  return nullptr;
}

// The history imported into a new archive named to the window, as the inverter "roof"; its newest
// day with samples, or 0 when the import failed.
ClockDay ImportIntoOwnArchive(const QTemporaryDir& folder, const char* historyFile) {
  const std::string url =
      "sqlite:" + folder.filePath(QStringLiteral("archive.sqlite")).toStdString();
  qputenv("ORVANE_ARCHIVE", QByteArray::fromStdString(url));
  HistoryArchive archive;
  std::string error;
  std::vector<ClockDay> days;
  if (!OpenArchiveAt(archive, url, &error)) return 0;
  for (const FileImportReport& report : ImportHistoryFiles(archive, {historyFile}, "roof"))
    if (!ImportFailureText(report).empty()) return 0;
  if (!archive.SampleDays("roof", &days) || days.empty()) return 0;
  return days.back();
}

// A year, 2013, of the simulated inverter's downloads, nine days apart, imported into a new
// archive named to the window as the inverter "roof"; false when that failed.
bool ImportAYearIntoOwnArchive(const QTemporaryDir& folder) {
  const std::string url =
      "sqlite:" + folder.filePath(QStringLiteral("archive.sqlite")).toStdString();
  qputenv("ORVANE_ARCHIVE", QByteArray::fromStdString(url));
  sim::HistoryOptions first;
  first.downloadTime = {2013, 1, 12, 18, 0, 0};
  const std::vector<std::string> downloads =
      sim::WriteOverlappingDownloads(folder.path().toStdString(), first, 9, 42);
  HistoryArchive archive;
  std::string error;
  if (downloads.empty() || !OpenArchiveAt(archive, url, &error)) return false;
  for (const std::string& base : downloads)
    for (const FileImportReport& report : ImportHistoryFiles(archive, {base + ".phd"}, "roof"))
      if (!ImportFailureText(report).empty()) return false;
  return true;
}

// The window's picture with the tooltip shown over it, where it lies.
QImage WithTooltip(QWidget& window) {
  QImage picture = window.grab().toImage();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible() || !top->inherits("QTipLabel")) continue;
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(top->pos()), top->grab());
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  // A screen large enough for the window at its designed size.
  QTemporaryFile screens;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if ((platform.isEmpty() || platform == "offscreen") && screens.open()) {
    screens.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1920,
                     "height": 1080, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
  }
  QApplication application(argc, argv);
  // The pictures do not depend on the user's own settings. Channels named on the command line are
  // the only ones ticked; without them the window shows what a first start shows.
  QTemporaryDir configuration;
  qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
  const char* choice = argc > 3 ? argv[3] : "";
  int steps = 0;
  const char* energyView = EnergyViewButton(choice, &steps);
  if (energyView == nullptr && *choice != 0 && std::strcmp(choice, "compare") != 0 &&
      std::strcmp(choice, "archive-year") != 0 && std::strcmp(choice, "hover") != 0)
    WindowSettings().SetChannels({});
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s OUTPUT.png [HISTORY-FILE [CHANNELS | VIEW[-STEPS] | compare]]\n",
                 argv[0]);
    return 2;
  }
  const bool compare = std::strcmp(choice, "compare") == 0;
  const bool archiveYear = std::strcmp(choice, "archive-year") == 0;
  const bool hover = std::strcmp(choice, "hover") == 0;
  QTemporaryDir archiveFolder;
  const ClockDay newestDay = compare && argc > 2 ? ImportIntoOwnArchive(archiveFolder, argv[2]) : 0;
  if (compare && newestDay == 0) return 1;
  if (archiveYear && !ImportAYearIntoOwnArchive(archiveFolder)) return 1;
  MainWindow window(argc > 2 && !compare && !archiveYear ? argv[2] : "");
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  if (archiveYear) {
    window.SetArchiveDialog([](QWidget*, ArchiveStretch* stretch) {
      *stretch = {"roof", DayOfDate(2013, 6, 1), StretchLength::Year};
      return true;
    });
    window.findChild<QAction*>(QStringLiteral("ActionOpenArchive"))->trigger();
    if (!QTest::qWaitFor([&] { return !window.Files().ArchiveReadUnderWay(); })) return 1;
  } else if (hover) {
    QApplication::processEvents();
    QWidget* surface = window.Chart()->Surface();
    const QRect plot = window.Chart()->PlotRect();
    const QPoint at(plot.left() + plot.width() * 59 / 100, plot.center().y());
    QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::qWait(100);
    return WithTooltip(window).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
  } else if (compare) {
    window.SetArchiveDialog([newestDay](QWidget*, ArchiveStretch* stretch) {
      *stretch = {"roof", newestDay, StretchLength::Day};
      return true;
    });
    window.findChild<QAction*>(QStringLiteral("ActionOpenArchive"))->trigger();
    if (!QTest::qWaitFor([&] { return !window.Files().ArchiveReadUnderWay(); })) return 1;
    QTest::keyClick(window.findChild<QComboBox*>(QStringLiteral("ComboBoxFile")), Qt::Key_End);
    window.findChild<QRadioButton*>(QStringLiteral("RadioButtonCompare"))->click();
  } else if (const char* button = energyView) {
    auto* chooser = window.findChild<QComboBox*>(QStringLiteral("ComboBoxFile"));
    QTest::keyClick(chooser, Qt::Key_End);
    window.findChild<QRadioButton*>(QString::fromLatin1(button))->click();
    for (int step = 0; step < steps; ++step) window.EnergyChart().PngBitBtnPrevClick();
  } else {
    for (const char* c = choice; *c; ++c)
      if (*c >= '1' && *c <= '8') window.ChannelCheck(*c - '1')->click();
    window.FormKeyDown(Qt::Key_Right);
  }
  QApplication::processEvents();
  return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
