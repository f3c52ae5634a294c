// SPDX-License-Identifier: GPL-3.0-or-later
// Export and Download from the main window, on the real window with the real export and the
// real download against libtolvex-sim.so.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "archive/archive_health.h"
#include "archive/archive_location.h"
#include "archive/history_archive.h"
#include "download/adapter_lock.h"
#include "download/history_download.h"
#include "health/health_checks.h"
#include "health/health_format.h"
#include "shell/debug_log.h"
#include "shell/process_settings.h"
#include "sim/history_generator.h"
#include "sim/simulated_inverter.h"
#include "tests/silent_server.h"
#include "tests/ui/history_files.h"
#include "tests/ui/window_test_fixture.h"
#include "tolvex/sim_scenario.h"
#include "ui/progress_dialog.h"
#include "ui/signals_close_window.h"
#include "ui/window_settings.h"

namespace {

namespace fs = std::filesystem;
using history_files::EnergyLine;
using history_files::SampleLine;
using history_files::WriteLines;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ExportFromWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    AnswerSaveDialogs();
  }
  void AnswerSaveDialogs() {
    window_->SetSaveDialog([this](QWidget*, const std::string& proposedName, std::string* path) {
      proposed_.push_back(proposedName);
      if (saveAs_.empty()) return false;
      *path = saveAs_;
      return true;
    });
    window_->SetChartImageDialog(
        [this](QWidget*, const std::string& proposedName, std::string*, int*) {
          proposed_.push_back(proposedName);
          return false;
        });
  }
  void OpenPair() {
    WriteLines(Path("pair.phd"), {SampleLine({.minute = 0, .words = {{8, 2300}}})});
    WriteLines(Path("pair.ped"), {EnergyLine(13, 5, 16, 1234)});
    Open(Path("pair.phd"));
  }
  void Export(const std::string& saveAs) {
    saveAs_ = saveAs;
    Action("ActionExport")->trigger();
  }
  // The window after a load of the pair, unchanged by an export.
  void ExpectPairShown() {
    EXPECT_TRUE(Action("ActionExport")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("ComboBoxFile")->isEnabled());
    EXPECT_EQ(Text("EditFile"), QString::fromStdString(Path("pair.phd")) + " (.ped)");
  }

  std::string saveAs_;
  std::vector<std::string> proposed_;
};

TEST_F(ExportFromWindow, WritesBothFilesOfTheLoadedPair) {
  OpenPair();
  Export(Path("report.txt"));
  EXPECT_EQ(proposed_, std::vector<std::string>({Path("pair")}));
  EXPECT_EQ(ReadFile(Path("report_phd.txt")).substr(0, 10), "Date\tTime\t");
  EXPECT_EQ(ReadFile(Path("report_ped.txt")), "Date\tENER\tRES\r\n16/05/13\t1234\t0\t\r\n");
  ExpectPairShown();
}

TEST_F(ExportFromWindow, TheNextStartRestoresTheFoldersAndTheChannels) {
  fs::create_directory(Path("reports"));
  OpenPair();
  EXPECT_EQ(openFolders_, std::vector<std::string>({""}));
  window_->ChannelCheck(0)->click();
  window_->ChannelCheck(4)->click();
  Choose(window_->ChannelCombo(4), 10);  // Power
  Export(Path("reports/report.txt"));
  window_.reset();
  EXPECT_TRUE(fs::exists(dir_.path().toStdString() + "/config/orvane/orvane.conf"));

  window_ = MakeWindow({});
  AnswerSaveDialogs();
  for (int channel = 0; channel < kChannels; ++channel)
    EXPECT_EQ(window_->ChannelCheck(channel)->isChecked(), channel == 0 || channel == 4) << channel;
  Open(Path("pair.phd"));
  EXPECT_EQ(openFolders_.back(), dir_.path().toStdString());
  EXPECT_TRUE(Chart()->SeriesActive(0));
  EXPECT_TRUE(Chart()->SeriesActive(4));
  EXPECT_FALSE(Chart()->SeriesActive(1));
  EXPECT_EQ(window_->ChannelCombo(4)->currentText(), "Power");
  EXPECT_EQ(Chart()->SeriesAxis(4), ChartAxis::PowerScale);
  Export("");
  Action("ActionSaveChart")->trigger();
  EXPECT_EQ(proposed_, std::vector<std::string>(
                           {Path("pair"), Path("reports/pair"), Path("reports/pair.png")}));
}

TEST_F(ExportFromWindow, NothingLoadedWritesNothing) {
  Open("");  // a cancelled Open loads nothing, and Export waits for a history
  ASSERT_FALSE(Action("ActionExport")->isEnabled());
  Export(Path("report.txt"));
  EXPECT_TRUE(proposed_.empty());
  EXPECT_FALSE(fs::exists(Path("report_phd.txt")));
  EXPECT_FALSE(fs::exists(Path("report_ped.txt")));
}

TEST_F(ExportFromWindow, NoToTheOverwriteQuestionStopsTheExport) {
  OpenPair();
  WriteLines(Path("report_phd.txt"), {"kept"});
  answer_ = platform::MessageAnswer::No;
  Export(Path("report.txt"));
  EXPECT_EQ(messages_, std::vector<std::string>({"Kelsa Data View: The file exists, all data in "
                                                 "the file were lost! Do you want to continue?"}));
  messages_.clear();
  EXPECT_EQ(ReadFile(Path("report_phd.txt")), "kept\r\n");
  EXPECT_FALSE(fs::exists(Path("report_ped.txt")));

  answer_ = platform::MessageAnswer::Yes;
  Export(Path("report.txt"));
  messages_.clear();
  EXPECT_NE(ReadFile(Path("report_phd.txt")), "kept\r\n");
  EXPECT_TRUE(fs::exists(Path("report_ped.txt")));
  ExpectPairShown();
}

TEST_F(ExportFromWindow, CancelledDialogWritesNothing) {
  OpenPair();
  Export("");
  EXPECT_EQ(proposed_.size(), 1u);
  EXPECT_FALSE(fs::exists(Path("report_phd.txt")));
  ExpectPairShown();
}

// The real save dialogs, answered as a user would once they show.
class RealSaveDialog : public WindowTest {
 protected:
  // Triggers the action and runs answer on the dialog it opens.
  void Answer(const char* action, const std::function<void(QFileDialog*)>& answer) {
    bool seen = false;
    QTimer::singleShot(0, window_.get(), [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      answer(dialog);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    Action(action)->trigger();
    EXPECT_TRUE(seen);
  }
};

// The export's dialog proposes the loaded file's name and gives a name without extension one.
TEST_F(RealSaveDialog, ProposesTheLoadedNameAndAddsTxt) {
  WriteLines(Path("pair.phd"), {SampleLine({.minute = 0})});
  Open(Path("pair.phd"));
  Answer("ActionExport", [&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "SaveDialogCVS");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "txt");
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Text file (*.txt)"}));
    EXPECT_EQ(dialog->selectedFiles().join(",").toStdString(), Path("pair.txt"));
    dialog->selectFile(QString::fromStdString(Path("chosen")));
  });
  EXPECT_TRUE(fs::exists(Path("chosen_phd.txt")));
}

// A folder whose name is no UTF-8 (Latin-1 "be" with an acute accent): the dialog shows it with a
// replacement character, and accepting the proposed folder exports into the folder itself.
TEST_F(RealSaveDialog, AcceptingTheProposedFolderKeepsItsBytes) {
  const std::string folder = dir_.path().toStdString() + "/b\xe9";
  fs::create_directory(folder);
  WriteLines(folder + "/pair.phd", {SampleLine({.minute = 0})});
  Open(folder + "/pair.phd");
  Answer("ActionExport", [&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->selectedFiles().join(","), QString::fromLocal8Bit(folder + "/pair.txt"));
  });
  EXPECT_TRUE(fs::exists(folder + "/pair_phd.txt"));
  // QTemporaryDir cannot remove a name it cannot decode.
  fs::remove_all(folder);
}

// The chart image dialog: its four filters, the loaded name as a PNG image.
TEST_F(RealSaveDialog, ChartImageDialogProposesThePngOfTheLoadedName) {
  WriteLines(Path("pair.phd"), {SampleLine({.minute = 0})});
  Open(Path("pair.phd"));
  Answer("ActionSaveChart", [&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "SaveDialogChart");
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"PNG image (*.png)", "PNG image, double size (*.png)",
                           "SVG image (*.svg)", "PDF document (*.pdf)"}));
    EXPECT_EQ(dialog->selectedFiles().join(",").toStdString(), Path("pair.png"));
  });
  EXPECT_TRUE(fs::exists(Path("pair.png")));
}

// A program folder whose libtolvex.so is the simulated library, and a small simulated history.
class DownloadFromWindow : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    root_ = testing::TempDir() + "orvane-window-download-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "program");
    fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root_ + "program/libtolvex.so");
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  void SetUp() override {
    unsetenv("ORVANE_ARCHIVE");
    // Downloads are imported as this inverter.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
    WindowSettings().SetInverter("roof");
    WindowTest::SetUp();
    const std::string dataHome = root_ + "data-" + std::to_string(++testNumber_);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    Settings().ProgramFolder = root_ + "program/";
    Settings().CommonDataFolder = dataHome;
    Settings().DebugLogName = "debugdataview.log";

    sim::HistoryOptions options;
    options.samples = 40;
    options.energyDays = 12;
    ASSERT_EQ(window_->Downloads().Link().Binding().LoadUsbLibrary(), 0);
    UseMemory(sim::GenerateControllerMemory(options));
  }
  // The simulated inverter answers from memory from now on.
  void UseMemory(const sim::ControllerMemory& memory) {
    memory_ = memory;
    inverter_ = std::make_shared<sim::SimulatedInverter>(memory_);
    void* library = dlopen((root_ + "program/libtolvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto scenarioOf =
        reinterpret_cast<TolvexSimScenarioFunction>(dlsym(library, "TolvexSimScenario"));
    ASSERT_NE(scenarioOf, nullptr);
    dlclose(library);  // the binding holds the library
    scenarioOf()->Reset();
    scenarioOf()->UsePeer(inverter_);
  }
  void TearDown() override {
    window_->Downloads().Link().Binding().UnloadUsbLibrary();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    WindowTest::TearDown();
  }

  // The window's archive is a PostgreSQL server at silent's port (connections give up after 20 s).
  static void UseArchiveAt(const SilentServer& silent) {
    setenv("ORVANE_ARCHIVE", silent.PostgresUrl(20).c_str(), 1);
  }

  // Every reply comes 10 ms after its request, so that the window's thread sees the
  // download under way (it runs on a thread of its own).
  void SlowReplies() { inverter_->SetReplyDelay(std::chrono::milliseconds(10)); }

  // Starts a download by its action and waits for its end (its thread ended, its pair shown,
  // its messages told).
  void Download(const char* action) {
    Action(action)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->DownloadRunning(); }, 60000));
    WaitForArchive();
  }

  // The base path of the pair the download wrote, from its first file.
  std::string BasePath() const {
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
      const std::string path = entry.path().string();
      if (entry.path().filename().string().rfind("Quarex_", 0) == 0)
        return path.substr(0, path.size() - 4);
    }
    return {};
  }
  int BlockReads() const {
    int count = 0;
    for (const auto& frame : inverter_->ReceivedFrames()) count += frame[7] == 0x06;
    return count;
  }
  // What the window's archive holds of the inverter roof: samples and energy days.
  std::pair<int64_t, int64_t> Archived() const {
    HistoryArchive archive;
    std::string error;
    EXPECT_TRUE(OpenArchiveAt(archive, DefaultArchiveUrl(DataFolder()), &error)) << error;
    InverterStatus status;
    EXPECT_TRUE(archive.Status("roof", &status)) << archive.LastError();
    return {status.samples, status.energyDays};
  }
  // The archive's memory of roof's downloads.
  RememberedDownloads Remembered() const {
    HistoryArchive archive;
    std::string error;
    EXPECT_TRUE(OpenArchiveAt(archive, DefaultArchiveUrl(DataFolder()), &error)) << error;
    RememberedDownloads remembered;
    EXPECT_TRUE(archive.Remembered("roof", &remembered)) << archive.LastError();
    return remembered;
  }

  static std::string root_;
  static int testNumber_;
  sim::ControllerMemory memory_;
  std::shared_ptr<sim::SimulatedInverter> inverter_;
};

std::string DownloadFromWindow::root_;
int DownloadFromWindow::testNumber_ = 0;

TEST_F(DownloadFromWindow, ShowsTheNewPairAndEnablesExport) {
  ASSERT_FALSE(Action("ActionExport")->isEnabled());
  Download("ActionDownload");

  const std::string base = BasePath();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(memory_, sim::HistoryArea::DataSamples));
  EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory_, sim::HistoryArea::Energy));
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(base + ".phd (.ped)"));
  EXPECT_TRUE(Action("ActionExport")->isEnabled());
  auto* chooser = Find<QComboBox>("ComboBoxFile");
  EXPECT_TRUE(chooser->isEnabled());
  EXPECT_EQ(chooser->currentText(), "Data");
  EXPECT_TRUE(Find<QFrame>("PanelData")->isVisible());
  EXPECT_EQ(window_->Tables().energyTable.RecordCount(), 12);
  EXPECT_GE(window_->Tables().sampleTable.RecordCount(), 40);
  // The chart has the focus once the window is active again after the progress dialogs.
  EXPECT_EQ(window_->focusWidget(), Chart());
  EXPECT_FALSE(window_->DownloadRunning());

  Choose(chooser, 1);
  EXPECT_GT(Chart()->PointCount(ChartLayer::kBarSeries), 0);

  // The pair is in the archive too, as the inverter of the settings.
  EXPECT_EQ(Archived(), std::make_pair(int64_t{40}, int64_t{12}));
}

// After a download the status bar names the findings it added to the archive's inverter: here
// all of the archive's, as the archive held nothing of it before.
TEST_F(DownloadFromWindow, TheStatusBarNamesTheFindingsTheDownloadAdded) {
  Download("ActionDownload");
  HistoryArchive archive;
  std::string error;
  ASSERT_TRUE(OpenArchiveAt(archive, DefaultArchiveUrl(DataFolder()), &error)) << error;
  HealthInput input;
  ASSERT_TRUE(
      ReadHealthInput(archive, "roof", kCheckedDays, DateTimeOfClock(LocalClockNow()), &input))
      << archive.LastError();
  const std::vector<HealthFinding> findings = RunHealthChecks(input);
  ASSERT_FALSE(findings.empty());
  QTRY_COMPARE(window_->statusBar()->currentMessage(),
               QString::fromStdString("Downloaded 40 data samples and 12 energy records; " +
                                      FindingsSummary(findings)));
}

// What a download imported goes to the sinks of the settings file on a worker thread; a sink
// that fails is told in the status bar, and the import stands.
TEST_F(DownloadFromWindow, ASinkThatFailsAfterTheImportIsToldInTheStatusBar) {
  // A loopback port nothing listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  const std::string sink = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/solar";
  QSettings(dir_.path() + "/config/orvane/orvane.conf", QSettings::IniFormat)
      .setValue("Publish/influxdb", QString::fromStdString(sink));

  Download("ActionDownload");
  EXPECT_EQ(Archived(), std::make_pair(int64_t{40}, int64_t{12}));
  const QString told =
      QString::fromStdString(sink + ": connection refused; 52 records wait for it");
  for (int tries = 0; tries < 300 && window_->statusBar()->currentMessage() != told; ++tries) {
    QTest::qWait(50);
  }
  EXPECT_EQ(window_->statusBar()->currentMessage(), told);
}

// Download New Records is enabled once the archive holds the inverter of the settings. It reads
// the check records and the new records only, imports them and shows the archive's newest
// stretch; a memory that does not continue the archive is read in full, as the status bar says.
TEST_F(DownloadFromWindow, DownloadNewRecordsReadsWhatTheArchiveLacks) {
  QMenu* downloadMenu = window_->menuBar()->actions()[2]->menu();
  auto enabledWhenShown = [&] {
    emit downloadMenu->aboutToShow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->ArchiveQuestionUnderWay(); }));
    return Action("ActionDownloadNewRecords")->isEnabled();
  };
  UseMemory(sim::GenerateContinuingMemory({}));
  EXPECT_FALSE(enabledWhenShown());
  Download("ActionDownload");
  ASSERT_TRUE(enabledWhenShown());
  WindowSettings().SetInverter("carport");
  EXPECT_FALSE(enabledWhenShown());
  WindowSettings().SetInverter("roof");
  ASSERT_TRUE(enabledWhenShown());

  UseMemory(sim::GenerateContinuingMemory({{2014, 4, 2, 18, 30, 0}}));
  // The full download above as if it had been made long ago.
  constexpr ClockSeconds kLongAgo = 1396370000;
  {
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, DefaultArchiveUrl(DataFolder()), &error)) << error;
    ASSERT_TRUE(archive.RememberDownload("roof", std::nullopt, std::nullopt, kLongAgo, kLongAgo));
  }
  Download("ActionDownloadNewRecords");
  // A download of new records that did not end early counts as the latest complete download
  // (the timer's --if-due asks for one made today), and as no full one.
  const RememberedDownloads remembered = Remembered();
  ASSERT_TRUE(remembered.lastCompleteDownload.has_value());
  EXPECT_GT(*remembered.lastCompleteDownload, kLongAgo);
  EXPECT_EQ(remembered.lastFullDownload, kLongAgo);
  // Two blocks of the newest sample and one of the day before the newest, then 75 new samples,
  // the newest day again and the day after it.
  EXPECT_EQ(BlockReads(), 3 + 2 * 75 + 2);
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2014-04-02");
  EXPECT_EQ(Archived(), std::make_pair(int64_t{1022 + 75}, int64_t{730 + 1}));
  // What the health checks find after the download may follow.
  EXPECT_TRUE(window_->statusBar()->currentMessage().startsWith(
      "Downloaded 75 data samples and 2 energy records"))
      << window_->statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(Action("ActionExport")->isEnabled());

  UseMemory(sim::GenerateContinuingMemory(
      {{2014, 4, 4, 18, 30, 0}, sim::ClockTime{2014, 4, 3, 0, 0, 0}}));
  Download("ActionDownloadNewRecords");
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "The inverter's memory does not continue the archive: downloading all of it.");
  // The check sample, unlike the archive's, read three times; then everything, the first energy
  // block twice.
  EXPECT_EQ(static_cast<size_t>(BlockReads()),
            3 * 2 + sim::DownloadedBytes(memory_, sim::HistoryArea::DataSamples).size() / 16 + 1 +
                sim::DownloadedBytes(memory_, sim::HistoryArea::Energy).size() / 8);
  EXPECT_EQ(Text("EditFile"), "archive: roof, 2014-04-04");
}

// The Download menu asks the archive in the background whether it holds the inverter: against
// a server that takes the connection and never answers, the menu is open at once with Download
// New Records disabled, and the item follows the answer once the connection fails.
TEST_F(DownloadFromWindow, TheDownloadMenuWaitsForNoSilentArchiveServer) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  UseArchiveAt(silent);

  QMenu* downloadMenu = window_->menuBar()->actions()[2]->menu();
  emit downloadMenu->aboutToShow();
  EXPECT_TRUE(window_->ArchiveQuestionUnderWay());
  EXPECT_FALSE(Action("ActionDownloadNewRecords")->isEnabled());
  EXPECT_TRUE(Action("ActionDownload")->isEnabled());
  // Asked again meanwhile, the question waits for the first answer, which does not come while
  // the server is silent: once the first question's connection waits at the server, there is
  // still one question under way and no second connection.
  emit downloadMenu->aboutToShow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.WaitingClients() > 0; }, 10000));
  EXPECT_TRUE(window_->ArchiveQuestionUnderWay());
  EXPECT_EQ(silent.WaitingClients(), 1);

  silent.Close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->ArchiveQuestionUnderWay(); }, 30000));
  EXPECT_FALSE(Action("ActionDownloadNewRecords")->isEnabled());
  unsetenv("ORVANE_ARCHIVE");
}

// Calls shown with every progress dialog the moment it is shown.
class ProgressDialogShown : public QObject {
 public:
  explicit ProgressDialogShown(std::function<void(ProgressDialog*)> shown)
      : shown_(std::move(shown)) {
    qApp->installEventFilter(this);
  }
  ~ProgressDialogShown() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* progress = qobject_cast<ProgressDialog*>(watched)) shown_(progress);
    }
    return false;
  }

 private:
  std::function<void(ProgressDialog*)> shown_;
};

// A progress dialog per phase, titled after it, naming the phase and counting its blocks, over
// the window it belongs to; Download waits meanwhile. Each dialog is gone once its phase has
// ended, and the status bar tells what the download brought.
TEST_F(DownloadFromWindow, EachPhaseShowsItsProgressDialog) {
  SlowReplies();
  struct Shown {
    QString title;
    QString label;
    QString bar;
    int maximum;
    int value;
    bool visible;
    bool overWindow;
    bool downloadEnabled;
  };
  std::vector<Shown> shown;
  std::vector<QPointer<ProgressDialog>> dialogs;
  auto record = [&](ProgressDialog* progress) {
    if (dialogs.empty() || dialogs.back() != progress) dialogs.push_back(progress);
    const QPoint offCentre = progress->geometry().center() - window_->geometry().center();
    const Shown now{progress->windowTitle(),
                    progress->phaseLabel->text(),
                    progress->progressBar->text(),
                    progress->progressBar->maximum(),
                    progress->progressBar->value(),
                    progress->isVisible(),
                    progress->parentWidget() == window_.get() && offCentre.manhattanLength() <= 3,
                    Action("ActionDownload")->isEnabled()};
    if (shown.empty() || shown.back().value != now.value || shown.back().title != now.title)
      shown.push_back(now);
  };
  // Each dialog as it appears (the download's thread may have read on before the timer looks),
  // then as the timer finds it.
  ProgressDialogShown appears(record);
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, window_.get(), [&] {
    if (ProgressDialog* progress = window_->DownloadProgress()) record(progress);
  });
  watcher.start();
  Download("ActionDownload");
  watcher.stop();

  ASSERT_EQ(dialogs.size(), 2u);
  ASSERT_GE(shown.size(), 4u);
  const Shown& first = shown.front();
  // Twelve energy blocks, the first read twice.
  const int sampleBlocks = BlockReads() - 12 - 1;
  EXPECT_EQ(first.title, "Data records downloading");
  EXPECT_EQ(first.label, "1 of 2: data samples");
  EXPECT_EQ(first.bar, QStringLiteral("0 of %1 blocks (0 %)").arg(sampleBlocks));
  EXPECT_EQ(first.maximum, sampleBlocks);
  EXPECT_EQ(first.value, 0);
  EXPECT_TRUE(first.visible);
  EXPECT_EQ(shown[1].title, "Data records downloading");
  EXPECT_EQ(shown[1].label, "1 of 2: data samples");
  EXPECT_GT(shown[1].value, 0);
  EXPECT_TRUE(shown[1].bar.startsWith(
      QStringLiteral("%1 of %2 blocks (").arg(shown[1].value).arg(sampleBlocks)))
      << shown[1].bar.toStdString();
  const auto energy = std::find_if(shown.begin(), shown.end(), [](const Shown& s) {
    return s.title == "Energy data records downloading";
  });
  ASSERT_NE(energy, shown.end());
  EXPECT_EQ(energy->label, "2 of 2: energy records");
  EXPECT_EQ(energy->maximum, 12);
  EXPECT_EQ(shown.back().label, "2 of 2: energy records");
  for (const Shown& step : shown) {
    EXPECT_TRUE(step.overWindow);
    EXPECT_FALSE(step.downloadEnabled);
  }
  EXPECT_TRUE(Action("ActionDownload")->isEnabled());
  EXPECT_EQ(window_->statusBar()->currentMessage(),
            "Downloaded 40 data samples and 12 energy records");
  EXPECT_EQ(window_->DownloadProgress(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<ProgressDialog>& dialog : dialogs) EXPECT_TRUE(dialog.isNull());
}

// An archive that cannot be written fails nothing of the download: the pair is shown as ever,
// and the user is told once where it is kept.
TEST_F(DownloadFromWindow, AnArchiveThatCannotBeWrittenLeavesThePairOnDisk) {
  const std::string missing = root_ + "missing/folder/archive.sqlite";
  setenv("ORVANE_ARCHIVE", ("sqlite:" + missing).c_str(), 1);
  Download("ActionDownload");
  unsetenv("ORVANE_ARCHIVE");

  const std::string base = BasePath();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(Text("EditFile"), QString::fromStdString(base + ".phd (.ped)"));
  ASSERT_EQ(messages_.size(), 1u);
  const std::string expectedStart =
      "Kelsa Data View: The downloaded history could not be stored in the archive: cannot open "
      "the archive sqlite:" +
      missing + ": ";
  EXPECT_EQ(messages_[0].rfind(expectedStart, 0), 0u) << messages_[0];
  const std::string expectedEnd = ".\nThe download is kept in\n" + base + ".phd\n" + base + ".ped";
  EXPECT_TRUE(messages_[0].ends_with(expectedEnd)) << messages_[0];
  messages_.clear();
  EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory_, sim::HistoryArea::Energy));
}

// While another download holds the adapter, Download says so in a message box and leaves the
// window, the data folder and the archive as they were.
TEST_F(DownloadFromWindow, AnAdapterInUseIsToldAndNothingIsWritten) {
  const AdapterLock otherDownload;
  ASSERT_TRUE(otherDownload.Held());
  Download("ActionDownload");

  EXPECT_EQ(messages_,
            std::vector<std::string>{
                "Kelsa Data View: The inverter's adapter is in use by another download."});
  messages_.clear();
  EXPECT_TRUE(inverter_->ReceivedFrames().empty());
  EXPECT_FALSE(fs::exists(DataFolder()));
  EXPECT_TRUE(Text("EditFile").isEmpty());
  EXPECT_FALSE(window_->DownloadRunning());
}

// The window's events are handled during a download, so the actions that open a file dialog or
// load a file wait until it has ended.
TEST_F(DownloadFromWindow, FileActionsWaitForTheDownloadsEnd) {
  SlowReplies();
  const char* names[] = {"ActionFile", "ActionOpenArchive", "ActionRefresh", "ActionExport",
                         "ActionSaveChart"};
  Action("ActionExport")->setEnabled(true);
  std::vector<bool> enabledDuring;
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, window_.get(), [&] {
    if (BlockReads() < 5) return;
    watcher.stop();
    for (const char* name : names) enabledDuring.push_back(Action(name)->isEnabled());
  });
  watcher.start();
  Download("ActionDownload");

  EXPECT_EQ(enabledDuring, std::vector<bool>(std::size(names), false));
  for (const char* name : names) EXPECT_TRUE(Action(name)->isEnabled()) << name;
}

TEST_F(DownloadFromWindow, ClosingTheWindowEndsTheDownloadAndKeepsWhatWasWritten) {
  SlowReplies();
  // Asks to close once a few blocks have been read; the window handles it between blocks or
  // while a reply is awaited.
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, window_.get(), [&] {
    if (BlockReads() < 5) return;
    closer.stop();
    window_->close();
    EXPECT_TRUE(window_->isVisible());  // until the download has ended
  });
  closer.start();
  Download("ActionDownload");

  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->DownloadRunning());
  EXPECT_FALSE(window_->Tables().sampleTable.Active());
  const int blocks = BlockReads();
  EXPECT_LT(blocks, 10);
  const std::string base = BasePath();
  ASSERT_FALSE(base.empty());
  EXPECT_FALSE(fs::exists(base + ".ped"));
  // Every whole sample read is in the file, and nothing else.
  const std::string written = ReadFile(base + ".phd");
  const std::string full = sim::DownloadedText(memory_, sim::HistoryArea::DataSamples);
  EXPECT_EQ(full.substr(0, written.size()), written);
  std::istringstream numbers(written);
  int count = 0;
  for (int value; numbers >> value;) ++count;
  // The block under way when the window was closed, if any, is not written.
  const int samples = count / 32;
  EXPECT_EQ(count % 32, 0);
  EXPECT_TRUE(samples == blocks / 2 || samples == (blocks - 1) / 2) << samples;
  EXPECT_TRUE(Text("EditFile").isEmpty());
  // What was written is in the archive, once the window has gone.
  EXPECT_EQ(Archived(), std::make_pair(int64_t{samples}, int64_t{0}));
}

// File > Quit during a download acts as closing the window: it asks nothing, and the window
// closes once the download has ended.
TEST_F(DownloadFromWindow, QuitDuringADownloadClosesTheWindowOnceItHasEnded) {
  SlowReplies();
  QTimer quitter;
  quitter.setInterval(0);
  QObject::connect(&quitter, &QTimer::timeout, window_.get(), [&] {
    if (BlockReads() < 5) return;
    quitter.stop();
    Action("ActionQuit")->trigger();
    EXPECT_TRUE(window_->isVisible());
  });
  quitter.start();
  Download("ActionDownload");

  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->DownloadRunning());
  EXPECT_LT(BlockReads(), 10);
}

// Cancel, by the dialog's button or by Escape, ends the download at once, also while a silent
// controller is awaited (its block is not asked for again): the whole records read are kept, the
// user is told what they are, and the pair is not loaded.
TEST_F(DownloadFromWindow, CancelKeepsTheWholeRecordsAndLoadsNothing) {
  SlowReplies();
  struct Case {
    const char* name;
    bool byEscape;
    bool silent;  // the sixth block gets no reply
  };
  // What the archive held when the user was told: the import comes first.
  std::vector<std::pair<int64_t, int64_t>> archivedWhenTold;
  platform::SetMessageBoxFunction([&](const std::string& text, const std::string& caption,
                                      platform::MessageButtons, platform::MessageIcon) {
    messages_.push_back(caption + ": " + text);
    archivedWhenTold.push_back(Archived());
    return platform::MessageAnswer::Ok;
  });
  for (const Case& c : {Case{"button", false, false}, Case{"Escape", true, false},
                        Case{"Escape while silent", true, true}}) {
    SCOPED_TRACE(c.name);
    Settings().CommonDataFolder += "-";
    archivedWhenTold.clear();
    const int blocksBefore = BlockReads();
    if (c.silent) {
      inverter_->AddFault(sim::BlockFault(sim::ReplyFault::kNoReply, sim::kDataAreaByte,
                                          static_cast<uint16_t>(memory_.pointers[4] + 5 * 16)));
    }
    QTimer canceller;
    canceller.setInterval(0);
    QObject::connect(&canceller, &QTimer::timeout, window_.get(), [&] {
      if (BlockReads() < blocksBefore + (c.silent ? 6 : 5) ||
          window_->DownloadProgress() == nullptr)
        return;
      if (c.silent && !inverter_->ReplyWithheld()) return;
      canceller.stop();
      ProgressDialog* progress = window_->DownloadProgress();
      ASSERT_TRUE(progress->cancelButton->isVisible());
      if (c.byEscape) {
        QTest::keyClick(progress, Qt::Key_Escape);
      } else {
        QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
      }
    });
    canceller.start();
    Download("ActionDownload");
    inverter_->ClearFaults();

    EXPECT_FALSE(window_->DownloadRunning());
    EXPECT_TRUE(window_->isVisible());
    const int blocks = BlockReads() - blocksBefore;
    if (c.silent) {
      EXPECT_EQ(blocks, 6);
    }
    EXPECT_LT(blocks, 10);
    const std::string base = BasePath();
    ASSERT_FALSE(base.empty());
    const std::string name = base.substr(base.rfind('/') + 1);
    const std::string full = sim::DownloadedText(memory_, sim::HistoryArea::DataSamples);
    const std::string written = ReadFile(base + ".phd");
    EXPECT_EQ(written, full.substr(0, written.size()));
    // The block under way when Cancel came, if any, is not written.
    const auto samples = std::count(written.begin(), written.end(), '\n');
    EXPECT_TRUE(samples == blocks / 2 || samples == (blocks - 1) / 2) << samples;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Kelsa Data View: The download was cancelled.\n" + name +
                                ".phd: " + std::to_string(samples) + " of 40 data samples");
    messages_.clear();
    EXPECT_FALSE(fs::exists(base + ".ped"));
    EXPECT_TRUE(Text("EditFile").isEmpty());
    EXPECT_FALSE(Action("ActionExport")->isEnabled());
    EXPECT_EQ(archivedWhenTold,
              (std::vector<std::pair<int64_t, int64_t>>{{int64_t{samples}, int64_t{0}}}));
  }
}

// While a download waits on a controller that has fallen silent, the window's thread is free:
// the window repaints after a resize and its menus open. Cancel then ends the waiting exchange
// at once, without waiting for its time-out.
TEST_F(DownloadFromWindow, TheWindowRepaintsWhileADownloadWaitsOnASilentController) {
  inverter_->AddFault(sim::BlockFault(sim::ReplyFault::kNoReply, sim::kDataAreaByte,
                                      static_cast<uint16_t>(memory_.pointers[4] + 2 * 16)));
  Action("ActionDownload")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return inverter_->ReplyWithheld(); }, 30000));
  ASSERT_TRUE(window_->DownloadRunning());

  PaintCounter counter(window_.get());
  window_->resize(window_->size() + QSize(40, 30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));
  QMenu* fileMenu = window_->menuBar()->actions()[0]->menu();
  fileMenu->popup(window_->mapToGlobal(QPoint(0, 0)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fileMenu->isVisible(); }, 5000));
  fileMenu->hide();
  EXPECT_TRUE(inverter_->ReplyWithheld());

  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->DownloadProgress() != nullptr; }, 5000));
  QTest::mouseClick(window_->DownloadProgress()->cancelButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->DownloadRunning(); }, 30000));
  inverter_->ClearFaults();
  // Ended while the reply was still awaited: the time-out never came, nor a retry.
  EXPECT_EQ(BlockReads(), 3);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Kelsa Data View: The download was cancelled.", 0), 0u)
      << messages_[0];
  messages_.clear();
}

// Download New Records learns what the archive remembers on the download's thread: against a
// server that takes the connection and never answers, the window repaints meanwhile, and once the
// connection fails the user is told why and nothing is sent to the inverter.
TEST_F(DownloadFromWindow, DownloadNewRecordsAsksTheArchiveOffTheWindowsThread) {
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  UseArchiveAt(silent);
  Action("ActionDownloadNewRecords")->setEnabled(true);
  Action("ActionDownloadNewRecords")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.WaitingClients() > 0; }, 10000));
  EXPECT_TRUE(window_->DownloadRunning());
  PaintCounter counter(window_.get());
  window_->resize(window_->size() + QSize(40, 30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000));

  silent.Close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->DownloadRunning(); }, 30000));
  unsetenv("ORVANE_ARCHIVE");
  EXPECT_TRUE(inverter_->ReceivedFrames().empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Kelsa Data View: The archive cannot be shown: ", 0), 0u)
      << messages_[0];
  messages_.clear();
  EXPECT_TRUE(Action("ActionDownload")->isEnabled());
}

// SIGTERM, SIGINT or SIGHUP during a download acts as closing the window: the whole records read
// are written and imported, nobody is asked anything, and the window closes once the download
// has ended. Without a download, the window closes at once.
TEST_F(DownloadFromWindow, ASignalClosesTheWindowOnceTheRecordsAreImported) {
  SlowReplies();
  const SignalsCloseWindow signalsCloseWindow(window_.get());
  QTimer signaller;
  signaller.setInterval(0);
  QObject::connect(&signaller, &QTimer::timeout, window_.get(), [&] {
    if (BlockReads() < 5) return;
    signaller.stop();
    ASSERT_EQ(::raise(SIGTERM), 0);
  });
  signaller.start();
  Download("ActionDownload");

  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->DownloadRunning());
  const int blocks = BlockReads();
  EXPECT_LT(blocks, 10);
  const std::string written = ReadFile(BasePath() + ".phd");
  EXPECT_EQ(written,
            sim::DownloadedText(memory_, sim::HistoryArea::DataSamples).substr(0, written.size()));
  const auto samples = std::count(written.begin(), written.end(), '\n');
  EXPECT_TRUE(samples == blocks / 2 || samples == (blocks - 1) / 2) << samples;
  EXPECT_EQ(Archived(), std::make_pair(int64_t{samples}, int64_t{0}));

  for (const int signal : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }));
  }
}

}  // namespace
