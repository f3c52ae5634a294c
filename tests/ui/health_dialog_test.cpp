// SPDX-License-Identifier: GPL-3.0-or-later
// File › Health…: the findings of the archive's inverter read in the background, and of a pair
// opened from files checked at once by the checks that need no archive.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QToolTip>

#include <cstdlib>
#include <vector>

#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "tests/health/health_test_support.h"
#include "tests/ui/window_test_fixture.h"
#include "ui/health_after_download.h"
#include "ui/health_dialog.h"
#include "ui/health_markers.h"

namespace {

using health_testing::SamplePair;
using health_testing::SetShown;

class HealthInWindow : public WindowTest {
 protected:
  void SetUp() override {
    setenv("ORVANE_ARCHIVE", ("sqlite:" + Path("archive.sqlite")).c_str(), 1);
    WindowTest::SetUp();
    // String 2 without current and grid phase L1 at 200 V all of 2014-03-25.
    pair_.ChangeSamplesOn(2014, 3, 25, [](uint8_t* bytes) {
      SetShown(bytes, kOffsetString2Current, 0);
      SetShown(bytes, kOffsetGrid1Voltage, 200);
    });
  }
  void TearDown() override {
    WindowTest::TearDown();
    unsetenv("ORVANE_ARCHIVE");
  }

  // Health… and the dialog it opens.
  QDialog* OpenHealth() {
    Action("ActionHealth")->trigger();
    auto* dialog = window_->findChild<QDialog*>(QStringLiteral("HealthDialog"));
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  static QString State(QDialog* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("HealthState"))->text();
  }
  static QStringList Lines(QDialog* dialog) {
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("HealthFindings"));
    QStringList lines;
    for (int k = 0; k < list->count(); ++k) lines << list->item(k)->text();
    return lines;
  }

  SamplePair pair_;
  testing_support::TempFolder files_;
};

TEST_F(HealthInWindow, APairFromFilesIsCheckedWithoutTheArchivesChecks) {
  Open(pair_.Write(files_));
  QDialog* dialog = OpenHealth();
  ASSERT_NE(dialog, nullptr);
  // Years after its download, a pair tells no download overdue: that takes the archive.
  EXPECT_EQ(State(dialog), "2 findings, newest first");
  const QStringList lines = Lines(dialog);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("2014-03-25 grid: Grid phase L1 was outside"))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("2014-03-25 string: String 2 carried no current"))
      << lines[1].toStdString();
}

TEST_F(HealthInWindow, TheArchivesInverterIsReadInTheBackgroundNewestFirst) {
  {
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, "sqlite:" + Path("archive.sqlite"), &error)) << error;
    for (const FileToImport& file : FilesToImport({pair_.Write(files_)})) {
      FileImport result;
      ASSERT_TRUE(ImportHistoryFile(archive, file, "roof", &result)) << archive.LastError();
    }
  }
  window_->SetArchiveDialog([](QWidget*, ArchiveStretch* stretch) {
    *stretch = {"roof", DayOfDate(2014, 3, 25), StretchLength::Day};
    return true;
  });
  Action("ActionOpenArchive")->trigger();
  WaitForArchive();

  QDialog* dialog = OpenHealth();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(State(dialog), QString::fromUtf8("Reading the archive\u2026"));
  QTRY_COMPARE(State(dialog), QStringLiteral("3 findings, newest first"));
  const QStringList lines = Lines(dialog);
  ASSERT_EQ(lines.size(), 3);
  // The download is long overdue by now.
  EXPECT_TRUE(lines[0].startsWith("2014-04-01 to ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(" collector: No download since 2014-04-01 18:30"))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("2014-03-25 grid: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("2014-03-25 string: ")) << lines[2].toStdString();
}

TEST_F(HealthInWindow, AnArchiveThatCannotBeReadIsSaidSo) {
  Open(pair_.Write(files_));
  auto* dialog = new THealthDialog(QStringLiteral("roof"), window_.get());
  dialog->ReadArchive("sqlite:" + Path("missing/archive.sqlite"), "roof", 0);
  QTRY_VERIFY(State(dialog).startsWith("The archive could not be read: "));
  EXPECT_TRUE(Lines(dialog).empty());
  delete dialog;
}

// The findings a download adds: all of them into an archive that did not hold the inverter, none
// when the download brought nothing new.
TEST_F(HealthInWindow, ADownloadTellsTheFindingsItAdded) {
  std::vector<std::vector<HealthFinding>> told;
  HealthAfterDownload health(
      [&told](const std::vector<HealthFinding>& added) { told.push_back(added); });
  const std::string url = "sqlite:" + Path("archive.sqlite");
  const auto import = [&](const std::string& name) {
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, url, &error)) << error;
    for (const FileToImport& file : FilesToImport({pair_.Write(files_, name)})) {
      FileImport result;
      ASSERT_TRUE(ImportHistoryFile(archive, file, "roof", &result)) << archive.LastError();
    }
  };
  health.Before(url, "roof");
  QTRY_VERIFY(health.BeforeRead());
  health.ImportStarts();
  import("Quarex_140401_18h30m00");
  health.After();
  QTRY_COMPARE(told.size(), size_t{1});
  ASSERT_EQ(told[0].size(), 3u);
  EXPECT_EQ(told[0][0].kind, HealthKind::String);
  EXPECT_EQ(told[0][1].kind, HealthKind::Grid);
  EXPECT_EQ(told[0][2].kind, HealthKind::Collector);

  health.Before(url, "roof");
  QTRY_VERIFY(health.BeforeRead());
  health.ImportStarts();
  import("Quarex_140401_18h30m00");
  health.After();
  QTRY_COMPARE(told.size(), size_t{2});
  EXPECT_TRUE(told[1].empty());
}

// The energy day view marks the days the checks flag, above their bars, with the findings' lines
// on hover; the other views mark nothing.
TEST_F(HealthInWindow, ADownloadImportedBeforeTheFindingsBeforeItWereReadTellsNothing) {
  std::vector<std::vector<HealthFinding>> told;
  HealthAfterDownload health(
      [&told](const std::vector<HealthFinding>& added) { told.push_back(added); });
  health.Before("sqlite:" + Path("archive.sqlite"), "roof");
  health.ImportStarts();  // before the reading could end: no event was handled
  health.After();
  QTest::qWait(200);
  EXPECT_TRUE(told.empty());
}

TEST_F(HealthInWindow, TheEnergyDayViewMarksFlaggedDays) {
  Open(pair_.Write(files_));
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  auto* markers = Find<HealthDayMarkers>("HealthDayMarkers");
  const std::vector<HealthDayMarkers::Mark> marks = markers->Marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_TRUE(marks[0].lines.startsWith("2014-03-25 string: String 2 carried no current"));
  EXPECT_TRUE(marks[0].lines.contains("\n2014-03-25 grid: Grid phase L1 was outside"));
  // Over the bar of its day, at the chart's top.
  const int bar = Chart()->PixelXOfTime(health_testing::At(2014, 3, 25));
  EXPECT_LE(std::abs(marks[0].area.center().x() - bar),
            Chart()->PixelXOfTime(1) - Chart()->PixelXOfTime(0));
  EXPECT_LT(marks[0].area.top(), 10);

  QHelpEvent hover(QEvent::ToolTip, marks[0].area.center(),
                   markers->mapToGlobal(marks[0].area.center()));
  QApplication::sendEvent(Chart()->Surface(), &hover);
  EXPECT_EQ(QToolTip::text(), marks[0].lines);
  // The pointer moving onto the mark tells it too, and moving off it no longer does.
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  QWidget* surface = Chart()->Surface();
  auto onSurface = [&](QPoint onMarkers) {
    return surface->mapFromGlobal(markers->mapToGlobal(onMarkers));
  };
  // At once, not only once the pointer rests (the tool tip's own wake-up takes 700 ms).
  QTest::mouseMove(surface, onSurface(marks[0].area.center()));
  QTest::mouseMove(surface, onSurface(marks[0].area.center() + QPoint(1, 0)));
  QCoreApplication::processEvents();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), marks[0].lines);
  QTest::mouseMove(surface, onSurface(marks[0].area.center() + QPoint(0, 40)));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !QToolTip::isVisible() || QToolTip::text() != marks[0].lines; }));

  Find<QRadioButton>("RadioButtonMonth")->click();
  EXPECT_TRUE(markers->Marks().empty());
}

// A pair opened while the archive's findings are still read keeps its own marks.
TEST_F(HealthInWindow, APairOpenedWhileTheArchiveIsReadKeepsItsOwnMarks) {
  Open(pair_.Write(files_));
  auto* markers = Find<HealthDayMarkers>("HealthDayMarkers");
  markers->ReadArchive("sqlite:" + Path("archive.sqlite"), "roof", 0);
  Open(pair_.Write(files_));
  Choose(Find<QComboBox>("ComboBoxFile"), 1);
  QTest::qWait(200);
  EXPECT_EQ(markers->Marks().size(), 1u);
}

}  // namespace
