// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-archive download: its progress line, and the program itself in a program folder of its
// own whose libtolvex.so is the simulated library, sized and faulted through its variables.
#include "cli/download_command.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive_program.h"
#include "cli/download_progress.h"
#include "download/history_download.h"
#include "sim/history_generator.h"
#include "tests/archive/archive_test_support.h"
#include "tests/notify/test_session_bus.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using testing_support::ReadFile;
using testing_support::TempFolder;

// A timer's download is not due after one that did not end early today, nor outside the hours
// the inverter's samples show power, widened by half an hour.
TEST(DownloadIfDue, NotDueAfterADownloadTodayOrWhileTheInverterSleeps) {
  const ClockSeconds today = SecondsOf(2014, 4, 1, 0, 0, 0);
  auto at = [today](int hour, int minute) { return today + hour * 3600 + minute * 60; };
  RememberedDownloads downloadedToday;
  downloadedToday.lastCompleteDownload = at(9, 31);
  RememberedDownloads downloadedYesterday;
  downloadedYesterday.lastCompleteDownload = at(9, 31) - kSecondsPerDay;
  const TimesOfDay waking{8 * 3600 + 10 * 60, 17 * 3600 + 25 * 60};
  const TimesOfDay allDay{10 * 60, 23 * 3600 + 50 * 60};
  struct Case {
    RememberedDownloads remembered;
    std::optional<TimesOfDay> powered;
    ClockSeconds now;
    std::string reason;
  };
  const Case cases[] = {
      {downloadedToday, std::nullopt, at(10, 30), "already downloaded today at 09:31"},
      {downloadedToday, waking, at(23, 30), "already downloaded today at 09:31"},
      {downloadedYesterday, std::nullopt, at(10, 30), ""},
      {{}, waking, at(7, 40), ""},
      {{}, waking, at(17, 55), ""},
      {{}, waking, at(7, 39), "outside the inverter's waking hours, 07:40 to 17:55"},
      {{}, waking, at(17, 56), "outside the inverter's waking hours, 07:40 to 17:55"},
      {downloadedYesterday, waking, at(12, 30), ""},
      // The margin ends at midnight on either side.
      {{}, allDay, at(0, 0), ""},
      {{}, allDay, at(23, 59), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotDueReason(c.remembered, c.powered, c.now), c.reason) << FormatTime(c.now);
  }
}

TEST(DownloadProgress, TheLineTellsBlocksPercentAndTimeLeft) {
  struct Case {
    int done, blocks;
    double elapsed;
    const char* text;
  };
  for (const Case& c :
       {Case{0, 2044, 0, "data samples: 0 of 2044 blocks, 0 %"},
        Case{511, 2044, 30, "data samples: 511 of 2044 blocks, 25 %, 1:30 left"},
        Case{2044, 2044, 120, "data samples: 2044 of 2044 blocks, 100 %, 0:00 left"},
        Case{0, 0, 0, "data samples: 0 of 0 blocks, 100 %"}}) {
    EXPECT_EQ(ProgressText({"", "", "data samples", c.done, c.blocks}, c.elapsed), c.text);
  }
}

// A terminal gets one line written over after each block; a log a line per tenth of a phase.
TEST(DownloadProgress, OneLineOnATerminalATenthPerLineElsewhere) {
  double now = 0;
  auto run = [&](bool terminal) {
    std::ostringstream out;
    DownloadProgressLine line(out, terminal, [&] { return now; });
    for (const int blocks : {20, 3}) {
      const char* records = blocks == 20 ? "data samples" : "energy records";
      line.Begin({"", "", records, 0, blocks});
      for (int done = 1; done <= blocks; ++done) {
        now += 1;
        line.Advance({"", "", records, done, blocks});
      }
      line.End();
    }
    return out.str();
  };
  const std::string log = run(false);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10 + 3);
  EXPECT_EQ(log.substr(0, log.find('\n')), "data samples: 2 of 20 blocks, 10 %, 0:18 left");
  EXPECT_NE(log.find("\ndata samples: 20 of 20 blocks, 100 %, 0:00 left\n"), std::string::npos);
  EXPECT_EQ(log.find("data samples: 3 of 20"), std::string::npos);
  EXPECT_NE(log.find("\nenergy records: 1 of 3 blocks, 33 %, 0:02 left\n"), std::string::npos);

  const std::string terminal = run(true);
  EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 2);  // one per phase
  EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\r'), 21 + 4);
  EXPECT_EQ(terminal.substr(0, 35), "\rdata samples: 0 of 20 blocks, 0 %\r");
  EXPECT_EQ(terminal.substr(terminal.rfind('\r')),
            "\renergy records: 3 of 3 blocks, 100 %, 0:00 left\n");

  // A shorter line covers what the longer one before it left.
  std::ostringstream out;
  DownloadProgressLine line(out, true, [&] { return now; });
  now = 0;
  line.Begin({"", "", "data samples", 0, 100});
  now = 6000;
  line.Advance({"", "", "data samples", 1, 100});
  line.Advance({"", "", "data samples", 99, 100});
  const std::string longer = ProgressText({"", "", "data samples", 1, 100}, 6000);
  const std::string shorter = ProgressText({"", "", "data samples", 99, 100}, 6000);
  ASSERT_GT(longer.size(), shorter.size());
  EXPECT_TRUE(out.str().ends_with("\r" + longer + "\r" + shorter +
                                  std::string(longer.size() - shorter.size(), ' ')))
      << out.str();
}

// Sends signal to a child that still runs. Once it has ended, processId() is 0, and kill(0, ...)
// would reach the whole process group, ctest included.
void SignalRunning(QProcess& process, int signal) {
  ASSERT_EQ(process.state(), QProcess::Running) << "the program ended before the signal";
  ASSERT_GT(process.processId(), 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
}

// What one run of the program did.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class DownloadProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder;
    fs::create_directories(root_->File("program"));
    // A copy, not a link: the program finds its folder from its real path.
    fs::copy_file(ORVANE_PROGRAM_DIR "orvane-archive", root_->File("program/orvane-archive"));
    fs::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so", root_->File("program/libtolvex.so"));
    fs::create_symlink(ORVANE_PROGRAM_DIR "orvane-notify", root_->File("program/orvane-notify"));
    fs::create_directories(root_->File("no-library"));
    fs::copy_file(ORVANE_PROGRAM_DIR "orvane-archive", root_->File("no-library/orvane-archive"));
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.remove("ORVANE_ARCHIVE");
    UseDataHome("home");
    Simulate(40, 12, 0);
  }

  void UseDataHome(const std::string& name) {
    dataHome_ = data_.File(name);
    environment_.insert("XDG_DATA_HOME", QString::fromStdString(dataHome_));
  }

  // The simulated inverter's history and its time per reply.
  void Simulate(int samples, int energyDays, int replyMs) {
    options_.samples = samples;
    options_.energyDays = energyDays;
    environment_.insert("ORVANE_SIM_SAMPLES", QString::number(samples));
    environment_.insert("ORVANE_SIM_ENERGY_DAYS", QString::number(energyDays));
    environment_.insert("ORVANE_SIM_REPLY_MS", QString::number(replyMs));
  }

  void Start(QProcess& process, const char* folder = "program",
             const QStringList& arguments = {"--inverter", "roof", "download"}) {
    process.setProcessEnvironment(environment_);
    process.start(QString::fromStdString(root_->File(folder) + "/orvane-archive"), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  static Outcome Finish(QProcess& process, std::string err = "") {
    EXPECT_TRUE(process.waitForFinished(120000));
    err += process.readAllStandardError().toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), err};
  }
  // What the program wrote to standard error until its progress reached text.
  static std::string AwaitProgress(QProcess& process, const std::string& text) {
    std::string err;
    while (err.find(text) == std::string::npos && process.state() == QProcess::Running) {
      process.waitForReadyRead(1000);
      err += process.readAllStandardError().toStdString();
    }
    return err;
  }
  Outcome Download(const char* folder = "program") {
    QProcess process;
    Start(process, folder);
    return Finish(process);
  }

  // orvane-archive download --new, of a simulated memory written until that time of 2014.
  Outcome DownloadNewRecords(const std::string& writtenUntil) {
    environment_.insert("ORVANE_SIM_WRITTEN_UNTIL", QString::fromStdString(writtenUntil));
    QProcess process;
    Start(process, "program", {"--inverter", "roof", "download", "--new"});
    return Finish(process);
  }

  std::string DataFolder() const { return dataHome_ + "/Brinol/"; }
  std::string ArchiveUrl() const { return "sqlite:" + DataFolder() + "archive.sqlite"; }
  // What orvane-archive export writes of the archive's samples and energy.
  std::string Exported() const {
    std::string exported;
    for (const char* kind : {"samples", "energy"}) {
      std::ostringstream out, err;
      EXPECT_EQ(RunArchiveProgram(
                    {"--database", ArchiveUrl(), "--inverter", "roof", "export", kind}, out, err),
                kExitDone)
          << err.str();
      exported += out.str();
    }
    return exported;
  }
  // The base path of the one pair in the data folder.
  std::string BasePath() const {
    std::string base;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
      const std::string path = entry.path().string();
      if (entry.path().filename().string().starts_with("Quarex_")) {
        EXPECT_TRUE(base.empty() || base == path.substr(0, path.size() - 4)) << path;
        base = path.substr(0, path.size() - 4);
      }
    }
    return base;
  }
  // A download on the paced 9600-baud line with those faults ends with 0, its pair the memory.
  void ExpectAPacedDownloadWritesTheMemory(const char* faults) {
    environment_.insert("ORVANE_SIM_BAUD", "9600");
    environment_.insert("ORVANE_SIM_FAULT", faults);
    const Outcome run = Download();
    ASSERT_EQ(run.code, kExitDone) << run.err;
    ExpectThePairIsTheMemory(BasePath());
  }
  // The pair at base holds the simulated controller's whole memory, byte for byte.
  void ExpectThePairIsTheMemory(const std::string& base) const {
    const sim::ControllerMemory memory = sim::GenerateControllerMemory(options_);
    EXPECT_EQ(ReadFile(base + ".phd"), sim::DownloadedText(memory, sim::HistoryArea::DataSamples));
    EXPECT_EQ(ReadFile(base + ".ped"), sim::DownloadedText(memory, sim::HistoryArea::Energy));
  }
  std::string Status() const {
    std::ostringstream out, err;
    RunArchiveProgram({"--database", "sqlite:" + DataFolder() + "archive.sqlite", "status"}, out,
                      err);
    return out.str();
  }
  static std::string ImportLine(const std::string& path, int records) {
    return path + ": " + std::to_string(records) + " read, " + std::to_string(records) +
           " new, 0 already stored, 0 updated, 0 conflicts, 0 skipped\n";
  }

  static TempFolder* root_;
  TempFolder data_;
  std::string dataHome_;
  QProcessEnvironment environment_;
  sim::HistoryOptions options_;
};

TempFolder* DownloadProgram::root_ = nullptr;

TEST_F(DownloadProgram, WritesThePairAsTheWindowDoesAndImportsIt) {
  const Outcome run = Download();
  ASSERT_EQ(run.code, kExitDone) << run.err;
  const std::string base = BasePath();
  ExpectThePairIsTheMemory(base);
  const std::string summary = run.out.substr(0, run.out.find('\n') + 1);
  EXPECT_EQ(summary.substr(0, 101),
            "download: 40 data samples, 12 energy records; retries 0, re-reads 0, time-outs 0, "
            "bytes received 2608");
  EXPECT_EQ(run.out.substr(summary.size()),
            ImportLine(base + ".phd", 40) + ImportLine(base + ".ped", 12));
  // A line per tenth of each phase on standard error, not being a terminal, and nothing else.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 20) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find(',')), "data samples: 8 of 80 blocks");
  EXPECT_NE(run.err.find("\nenergy records: 12 of 12 blocks, 100 %"), std::string::npos);
  EXPECT_NE(Status().find("inverter roof\n  samples: 2014-04-01T11:50:00..2014-04-01T18:20:00, "
                          "40\n  energy: 2014-03-20..2014-03-31, 12\n"),
            std::string::npos)
      << Status();
}

// The inverter refuses the ninth block: the download ends with the window's message and
// account, what was written is imported, and the exit code is 4.
// The trace of orvane -debug, in the same files; standard output stays the command's own.
TEST_F(DownloadProgram, DebugWritesTheTraceToTheDebugLogs) {
  for (const bool debug : {false, true}) {
    UseDataHome(debug ? "with-debug" : "without-debug");
    QProcess process;
    Start(process, "program",
          debug ? QStringList{"--debug", "--inverter", "roof", "download"}
                : QStringList{"--inverter", "roof", "download"});
    const Outcome run = Finish(process);
    ASSERT_EQ(run.code, kExitDone) << run.err;
    EXPECT_TRUE(run.out.starts_with("download: 40 data samples, 12 energy records;")) << run.out;
    const std::string log = DataFolder() + "debugdataview.log";
    const std::string usbLog = DataFolder() + "debugusb.log";
    EXPECT_EQ(fs::exists(log), debug);
    EXPECT_EQ(fs::exists(usbLog), debug);
    if (!debug) continue;
    std::ifstream usb(usbLog);
    const std::string usbText{std::istreambuf_iterator<char>(usb), {}};
    EXPECT_NE(usbText.find("USB initialize - DLL... "), std::string::npos) << usbText;
    EXPECT_GT(fs::file_size(log), 1000u);
  }
}

TEST_F(DownloadProgram, AnEarlyEndImportsWhatWasWrittenAndExitsWithFour) {
  environment_.insert("ORVANE_SIM_NAK_FROM_BLOCK", "9");
  const Outcome run = Download();
  EXPECT_EQ(run.code, kExitDownload);
  const std::string base = BasePath();
  const std::string name = base.substr(base.rfind('/') + 1);
  EXPECT_TRUE(run.err.ends_with("\norvane-archive: Communication error\n" + name +
                                ".phd: 4 of 40 data samples\n"))
      << run.err;
  EXPECT_EQ(run.out.substr(0, 84),
            "download: 4 data samples, 0 energy records; retries 2, re-reads 0, time-outs 0, byte");
  EXPECT_TRUE(run.out.ends_with("\n" + ImportLine(base + ".phd", 4))) << run.out;
  EXPECT_FALSE(fs::exists(base + ".ped"));
  EXPECT_NE(Status().find("samples: 2014-04-01T11:50:00..2014-04-01T12:20:00, 4\n"),
            std::string::npos)
      << Status();
}

// SIGINT (Ctrl+C) and SIGTERM end the download as Cancel does: the whole records written are
// imported, and the exit code is 4.
TEST_F(DownloadProgram, ASignalEndsTheDownloadAsCancel) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    UseDataHome("home-" + std::to_string(signal));
    Simulate(300, 12, 5);
    QProcess process;
    Start(process);
    const std::string err = AwaitProgress(process, "10 %");
    SignalRunning(process, signal);
    const Outcome run = Finish(process, err);

    EXPECT_EQ(run.code, kExitDownload) << run.err;
    const std::string base = BasePath();
    const std::string written = ReadFile(base + ".phd");
    const int samples = static_cast<int>(std::count(written.begin(), written.end(), '\n'));
    EXPECT_GE(samples, 30);
    EXPECT_LT(samples, 300);
    EXPECT_TRUE(run.err.ends_with("\norvane-archive: The download was cancelled.\n" +
                                  base.substr(base.rfind('/') + 1) +
                                  ".phd: " + std::to_string(samples) + " of 300 data samples\n"))
        << run.err;
    EXPECT_TRUE(run.out.ends_with("\n" + ImportLine(base + ".phd", samples))) << run.out;
    EXPECT_NE(Status().find(", " + std::to_string(samples) + "\n  energy: none"), std::string::npos)
        << Status();
  }
}

// One download at a time on the machine: a second one, started while the first runs, says so
// and ends at once, without a summary and without a file; a download killed halfway leaves
// nothing that holds up the next.
TEST_F(DownloadProgram, ASecondDownloadFindsTheAdapterInUse) {
  // Slow enough to run on well after the second has ended; it is killed before it completes.
  Simulate(300, 12, 20);
  QProcess first;
  Start(first);
  const std::string firstErr = AwaitProgress(first, "data samples: ");
  ASSERT_EQ(first.state(), QProcess::Running) << firstErr;

  UseDataHome("second");
  Simulate(40, 12, 0);
  const Outcome second = Download();
  EXPECT_EQ(second.code, kExitDownload);
  EXPECT_EQ(second.err, "orvane-archive: The inverter's adapter is in use by another download.\n");
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(BasePath().empty());
  // Also a download of new records that would have read everything says only that.
  const Outcome newRecords = DownloadNewRecords("2014-04-01T18:30");
  EXPECT_EQ(newRecords.code, kExitDownload);
  EXPECT_EQ(newRecords.err,
            "orvane-archive: The inverter's adapter is in use by another download.\n");
  EXPECT_TRUE(BasePath().empty());
  environment_.remove("ORVANE_SIM_WRITTEN_UNTIL");

  SignalRunning(first, SIGKILL);
  EXPECT_TRUE(first.waitForFinished(10000));
  const Outcome third = Download();
  EXPECT_EQ(third.code, kExitDone) << third.err;
  EXPECT_EQ(third.out.substr(0, 45), "download: 40 data samples, 12 energy records;");
}

// The machine's adapter lock, in a mount namespace of its own whose /run is empty: a lock file
// that cannot be used (another user's, with mode 0600; a link, a pipe or a folder planted
// there) refuses the download with one sentence, sends nothing and writes no file; no lock of
// the user's own stands in for it. Only where /run/lock does not exist does the download take
// the per-user lock, and it says that other users are not kept out.
TEST_F(DownloadProgram, TheAdapterLockIsOneForTheMachine) {
  if (::getuid() != 0 ||
      QProcess::execute("unshare", {"--mount", "sh", "-c", "mount -t tmpfs none /run"}) != 0) {
    GTEST_SKIP() << "needs root and a mount namespace of its own";
  }
  environment_.remove("ORVANE_ADAPTER_LOCK");
  const std::string runtime = data_.File("runtime");
  fs::create_directories(runtime);
  environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  const std::string lock = "/run/lock/orvane-adapter.lock";
  struct Case {
    const char* name;
    const char* setUp;  // in the namespace, before the program runs
    bool asAnotherUser;
    const char* reason;  // empty: the download runs
  };
  const Case cases[] = {
      {"another user's file", "mkdir /run/lock && touch $L && chmod 600 $L", true,
       "permission denied"},
      {"a link", "mkdir /run/lock && ln -s /tmp $L", false, "a symbolic link"},
      {"a pipe", "mkdir /run/lock && mkfifo $L", false, "not a regular file"},
      {"a folder", "mkdir -p $L", false, "not a regular file"},
      {"no /run/lock", "true", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseDataHome(c.name);
    fs::create_directories(dataHome_);
    fs::permissions(dataHome_, fs::perms::all);
    const std::string program = root_->File("program") + "/orvane-archive";
    const std::string runAs =
        c.asAnotherUser ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start("unshare", {"--mount", "sh", "-c",
                              QString::fromStdString("mount -t tmpfs none /run && L=" + lock +
                                                     " && " + c.setUp + " && exec " + runAs +
                                                     program + " --inverter roof download")});
    ASSERT_TRUE(process.waitForStarted());
    const Outcome run = Finish(process);

    if (*c.reason == '\0') {
      EXPECT_EQ(run.code, kExitDone) << run.err;
      EXPECT_TRUE(run.err.starts_with(
          "orvane-archive: This machine has no /run/lock: the adapter "
          "lock " +
          runtime + "/orvane-adapter.lock keeps out no other user's download.\n"))
          << run.err;
      ExpectThePairIsTheMemory(BasePath());
      continue;
    }
    EXPECT_EQ(run.code, kExitDownload);
    EXPECT_EQ(run.err, "orvane-archive: The adapter lock " + lock + " cannot be used: " + c.reason +
                           "; see README › Adapter access.\n");
    EXPECT_TRUE(
        run.out.starts_with("download: 0 data samples, 0 energy records; retries 0, "
                            "re-reads 0, time-outs 0, bytes received 0,"))
        << run.out;
    EXPECT_TRUE(BasePath().empty());
    EXPECT_FALSE(fs::exists(runtime + "/orvane-adapter.lock"));
  }
}

// On a paced line whose controller sends a reply twice and answers a block read with another
// command's reply, the download still writes the memory as it is.
TEST_F(DownloadProgram, AHostileLineShiftsNoBlock) {
  Simulate(8, 6, 0);
  ExpectAPacedDownloadWritesTheMemory("duplicate:3,other-command:9,duplicate:16");
}

// A slow controller (200 ms a reply) that sends three replies in a row twice: on the paced line a
// doubled reply arrives while the next request goes out, and the one after it later than a
// short quiet wait. The pair is still the memory, byte for byte.
TEST_F(DownloadProgram, ASlowControllerWithDoubledRepliesShiftsNoBlock) {
  Simulate(8, 6, 200);
  ExpectAPacedDownloadWritesTheMemory("duplicate:5,duplicate:6,duplicate:7");
}

// A controller that answers with the neighbouring block, at the first data block, at the first
// energy block and twice in a row mid-area, and one whose replies come garbled twice in a row:
// each download writes the memory as it is and exits with 0.
TEST_F(DownloadProgram, TheNeighbouringBlockAndGarbledRepliesReachNoFile) {
  Simulate(8, 6, 4);
  // Block reads: 16 data blocks, then the first energy block twice.
  for (const char* faults : {"neighbour:1,neighbour:6,neighbour:7,neighbour:17,neighbour:20,"
                             "neighbour:21",
                             "garbage:3,garbage:4,garbage:19,garbage:20"}) {
    SCOPED_TRACE(faults);
    UseDataHome(faults);
    ExpectAPacedDownloadWritesTheMemory(faults);
  }
}

// Against a controller that has fallen silent, a signal ends the exchange under way at once,
// without its retries; a second one, still during the download, lets the import of what was
// written finish.
TEST_F(DownloadProgram, ASignalEndsTheExchangeUnderWayAndASecondLetsTheImportFinish) {
  environment_.insert("ORVANE_SIM_FAULT", "silent:41");  // after 20 of the 40 samples
  QProcess process;
  Start(process);
  std::string err;
  while (err.find("40 of 80 blocks") == std::string::npos && process.state() == QProcess::Running) {
    process.waitForReadyRead(1000);
    err += process.readAllStandardError().toStdString();
  }
  ASSERT_EQ(process.state(), QProcess::Running) << err;
  SignalRunning(process, SIGINT);
  SignalRunning(process, SIGINT);
  const Outcome run = Finish(process, err);

  EXPECT_EQ(run.code, kExitDownload) << run.err;
  EXPECT_TRUE(run.out.starts_with(
      "download: 20 data samples, 0 energy records; retries 0, re-reads 0, time-outs 0,"))
      << run.out;
  const std::string base = BasePath();
  EXPECT_TRUE(run.err.ends_with("\norvane-archive: The download was cancelled.\n" +
                                base.substr(base.rfind('/') + 1) + ".phd: 20 of 40 data samples\n"))
      << run.err;
  EXPECT_TRUE(run.out.ends_with("\n" + ImportLine(base + ".phd", 20))) << run.out;
}

// Empty memory is no failure: the download says so and ends with 0, so a timer does not retry.
TEST_F(DownloadProgram, EmptyMemoryEndsWithZero) {
  Simulate(0, 0, 0);
  const Outcome run = Download();
  EXPECT_EQ(run.code, kExitDone) << run.err;
  EXPECT_EQ(run.err, "orvane-archive: The inverter's memory holds no records.\n");
  EXPECT_EQ(run.out.substr(0, 43), "download: 0 data samples, 0 energy records;");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
}

// A missing library is a broken installation, not an absent inverter: a timer must not retry it.
TEST_F(DownloadProgram, WithoutTheLibraryTheInstallationIsBroken) {
  const Outcome run = Download("no-library");
  EXPECT_EQ(run.code, kExitInstallation);
  EXPECT_TRUE(
      run.err.starts_with("orvane-archive: Cannot open USB port\nlibtolvex.so is missing "
                          "from "))
      << run.err;
  EXPECT_NE(run.err.find("no-library or cannot be loaded: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory.\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.substr(0, 84),
            "download: 0 data samples, 0 energy records; retries 0, re-reads 0, time-outs 0, byte");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_TRUE(BasePath().empty());
}

constexpr char kAllOfIt[] =
    "orvane-archive: The inverter's memory does not continue the archive: downloading all of it.\n";
constexpr char kFullDue[] =
    "orvane-archive: The inverter has had no full download for seven days: downloading all of "
    "it.\n";

// The day of April 2014 at 18:30, as ORVANE_SIM_WRITTEN_UNTIL takes it.
std::string AprilEvening(int day) {
  char text[24];
  std::snprintf(text, sizeof text, "2014-04-%02dT18:30", day);
  return text;
}

// A week of daily downloads of only the new records gives the archive that daily full downloads
// give: the first run, with nothing remembered, reads everything and says why; each later one
// reads the day's new records only.
TEST_F(DownloadProgram, AWeekOfNewRecordsExportsAsDailyFullDownloadsDo) {
  UseDataHome("full");
  for (int day = 1; day <= 8; ++day) {
    environment_.insert("ORVANE_SIM_WRITTEN_UNTIL", QString::fromStdString(AprilEvening(day)));
    ASSERT_EQ(Download().code, kExitDone);
  }
  const std::string daily = Exported();

  UseDataHome("new");
  const Outcome first = DownloadNewRecords(AprilEvening(1));
  ASSERT_EQ(first.code, kExitDone) << first.err;
  EXPECT_TRUE(first.err.starts_with(kFullDue)) << first.err;
  EXPECT_TRUE(first.out.starts_with("download: 1022 data samples, 730 energy records;"))
      << first.out;
  for (int day = 2; day <= 8; ++day) {
    SCOPED_TRACE(day);
    const Outcome run = DownloadNewRecords(AprilEvening(day));
    ASSERT_EQ(run.code, kExitDone) << run.err;
    EXPECT_EQ(run.err.find("orvane-archive: "), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.starts_with("download of new records: ")) << run.out;
    // The newest day again and the day before's, which was still growing.
    EXPECT_NE(run.out.find(" data samples, 2 energy records;"), std::string::npos) << run.out;
  }
  EXPECT_EQ(Exported(), daily);
  EXPECT_NE(daily.find("2014-04-08T"), std::string::npos);
}

// A memory that does not continue the archive, and a week without a full download, each make a
// run read everything and say so; the full download that falls back counts as one, so the run
// after it reads only the new records again.
TEST_F(DownloadProgram, ANewRecordsRunReadsEverythingWhenItMust) {
  ASSERT_EQ(DownloadNewRecords(AprilEvening(1)).code, kExitDone);

  environment_.insert("ORVANE_SIM_CLEARED_AT", "2014-04-02T00:00");
  const Outcome cleared = DownloadNewRecords(AprilEvening(5));
  ASSERT_EQ(cleared.code, kExitDone) << cleared.err;
  EXPECT_TRUE(cleared.err.starts_with(kAllOfIt)) << cleared.err;
  const sim::ControllerMemory memory =
      sim::GenerateContinuingMemory({{2014, 4, 5, 18, 30, 0}, sim::ClockTime{2014, 4, 2, 0, 0, 0}});
  const std::string counts =
      std::to_string(sim::DownloadedBytes(memory, sim::HistoryArea::DataSamples).size() / 32) +
      " data samples, 3 energy records;";
  EXPECT_TRUE(cleared.out.starts_with("download: " + counts)) << cleared.out;
  const Outcome next = DownloadNewRecords(AprilEvening(6));
  EXPECT_TRUE(next.out.starts_with("download of new records: ")) << next.out;

  // The last full download eight days ago.
  std::string none;
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      ArchiveUrl(), "UPDATE inverters SET last_full_download = last_full_download - 8 * 86400",
      &none));
  const Outcome due = DownloadNewRecords(AprilEvening(7));
  ASSERT_EQ(due.code, kExitDone) << due.err;
  EXPECT_TRUE(due.err.starts_with(kFullDue)) << due.err;
  EXPECT_TRUE(due.out.starts_with("download: ")) << due.out;
  EXPECT_TRUE(DownloadNewRecords(AprilEvening(7)).out.starts_with("download of new records: "));
}

// A new-records download that ends early imports what it wrote and exits with 4; the archive
// goes on remembering the download before, so the next run reads what was missed, and nothing is
// lost.
TEST_F(DownloadProgram, ANewRecordsRunThatEndsEarlyLosesNothing) {
  ASSERT_EQ(DownloadNewRecords(AprilEvening(1)).code, kExitDone);
  // Block reads are counted over the run: three of the check records, then the new samples.
  environment_.insert("ORVANE_SIM_NAK_FROM_BLOCK", "10");
  const Outcome broken = DownloadNewRecords(AprilEvening(2));
  EXPECT_EQ(broken.code, kExitDownload);
  EXPECT_TRUE(broken.out.starts_with("download of new records: 3 data samples, 0 energy records;"))
      << broken.out;
  environment_.remove("ORVANE_SIM_NAK_FROM_BLOCK");
  const Outcome mended = DownloadNewRecords(AprilEvening(2));
  ASSERT_EQ(mended.code, kExitDone) << mended.err;
  EXPECT_TRUE(mended.out.starts_with("download of new records: 75 data samples, 2 energy records;"))
      << mended.out;

  UseDataHome("full");
  for (int day : {1, 2}) {
    environment_.insert("ORVANE_SIM_WRITTEN_UNTIL", QString::fromStdString(AprilEvening(day)));
    ASSERT_EQ(Download().code, kExitDone);
  }
  const std::string full = Exported();
  UseDataHome("home");
  EXPECT_EQ(Exported(), full);
}

// The same slow controller with doubled replies during a download of new records, while the
// check records are read and while the new records are: the archive ends as full downloads
// leave it.
TEST_F(DownloadProgram, ASlowControllerWithDoubledRepliesLosesNoNewRecord) {
  constexpr char kMorning[] = "2014-04-02T06:40";
  UseDataHome("full");
  for (const std::string& until : {AprilEvening(1), std::string(kMorning)}) {
    environment_.insert("ORVANE_SIM_WRITTEN_UNTIL", QString::fromStdString(until));
    ASSERT_EQ(Download().code, kExitDone);
  }
  const std::string full = Exported();
  for (const char* faults :
       {"duplicate:1,duplicate:2,duplicate:3", "duplicate:5,duplicate:6,duplicate:7"}) {
    SCOPED_TRACE(faults);
    UseDataHome(faults);
    environment_.remove("ORVANE_SIM_FAULT");
    environment_.remove("ORVANE_SIM_BAUD");
    Simulate(0, 0, 0);
    ASSERT_EQ(DownloadNewRecords(AprilEvening(1)).code, kExitDone);
    Simulate(0, 0, 200);
    environment_.insert("ORVANE_SIM_BAUD", "9600");
    environment_.insert("ORVANE_SIM_FAULT", faults);
    const Outcome run = DownloadNewRecords(kMorning);
    ASSERT_EQ(run.code, kExitDone) << run.err;
    // The evening's last samples and the morning's first, and the newest day again with the one
    // before it.
    EXPECT_TRUE(run.out.starts_with("download of new records: 7 data samples, 2 energy records;"))
        << run.out;
    EXPECT_EQ(Exported(), full);
  }
}

TEST_F(DownloadProgram, NewIsAFlagOfDownloadOnly) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"download", "--new=yes"}, {"status", "--new"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunArchiveProgram(arguments, out, err), kExitUsage) << arguments[0];
    EXPECT_EQ(err.str().substr(0, err.str().find('\n')),
              arguments[0] == "download" ? "orvane-archive: --new takes no value"
                                         : "orvane-archive: --new is no option of status");
  }
}

}  // namespace

namespace {

// What the program wrote to standard output until it held text.
std::string AwaitOutput(QProcess& process, const std::string& text) {
  std::string out;
  while (out.find(text) == std::string::npos && process.state() == QProcess::Running) {
    process.waitForReadyRead(1000);
    out += process.readAllStandardOutput().toStdString();
  }
  return out;
}

// An unattended download tells what its checks newly find: the simulated controller's clock,
// thirteen years behind the computer's, is a finding. The timer's run shows it on the desktop
// once; a download by hand neither shows nor remembers it; without a desktop the journal's line
// is all, and the download ends as before.
TEST_F(DownloadProgram, AnUnattendedDownloadTellsItsNewFindingOnce) {
  const testing_support::TestSessionBus bus;
  ASSERT_FALSE(bus.Address().isEmpty()) << bus.Error();
  const testing_support::NotificationListener listener(bus.Address());
  ASSERT_TRUE(listener.Listening());
  const std::string finding = " clock: The controller's clock was at least ";
  auto run = [&](const char* dataHome, bool desktop, const QStringList& arguments) {
    UseDataHome(dataHome);
    environment_.insert("DBUS_SESSION_BUS_ADDRESS",
                        desktop ? bus.Address() : "unix:path=/nonexistent/orvane-test-bus");
    QProcess process;
    Start(process, "program", arguments);
    return Finish(process);
  };
  auto reported = [&] {
    std::string count;
    EXPECT_TRUE(testing_support::QueryArchiveDatabase(
        ArchiveUrl(), "SELECT COUNT(*) FROM reported_findings", &count));
    return count;
  };

  const Outcome byHand = run("by-hand", true, {"--inverter", "roof", "download"});
  ASSERT_EQ(byHand.code, kExitDone) << byHand.err;
  EXPECT_EQ(byHand.out.find("new finding:"), std::string::npos) << byHand.out;
  EXPECT_EQ(reported(), "0");
  EXPECT_TRUE(listener.Received().empty());

  const QStringList timer = {"--inverter", "roof", "download", "--new", "--if-due"};
  const Outcome timed = run("timer", true, timer);
  ASSERT_EQ(timed.code, kExitDone) << timed.err;
  const size_t line = timed.out.find("\nnew finding: ");
  ASSERT_NE(line, std::string::npos) << timed.out;
  EXPECT_NE(timed.out.find(finding, line), std::string::npos) << timed.out;
  EXPECT_EQ(reported(), "1");
  // The second run of the day is not due, and tells nothing again.
  EXPECT_EQ(run("timer", true, timer).out.find("new finding:"), std::string::npos);
  const auto received = listener.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].summary, "orvane: 1 new finding for roof");
  EXPECT_NE(received[0].body.toStdString().find(finding), std::string::npos);
  EXPECT_EQ(received[0].body.count('\n'), 0);

  const Outcome headless = run("headless", false, timer);
  EXPECT_EQ(headless.code, kExitDone) << headless.err;
  EXPECT_NE(headless.out.find(finding), std::string::npos) << headless.out;
  EXPECT_EQ(headless.err.find("notification"), std::string::npos) << headless.err;
  EXPECT_EQ(listener.Received().size(), 1u);
}

// Downloads that stopped are among what the checks find, so an unattended download that fails
// tells the owner too: here watch's first cycle, whose installation lost its library, tells the
// finding of the download made by hand before it.
TEST_F(DownloadProgram, AnUnattendedDownloadThatFailsStillTellsTheNewFindings) {
  const Outcome byHand = Download();
  ASSERT_EQ(byHand.code, kExitDone) << byHand.err;
  EXPECT_EQ(byHand.out.find("new finding:"), std::string::npos) << byHand.out;

  QProcess process;
  Start(process, "no-library", {"--inverter", "roof", "watch"});
  const Outcome watched = Finish(process);
  EXPECT_EQ(watched.code, kExitInstallation) << watched.err;
  EXPECT_NE(watched.out.find("new finding: "), std::string::npos) << watched.out;
  EXPECT_NE(watched.out.find(" clock: The controller's clock was at least "), std::string::npos)
      << watched.out;
}

// watch: each cycle's download is imported at once, and a signal while it waits for the next
// ends it with 0, as systemctl stop does.
TEST_F(DownloadProgram, WatchImportsEachCycleAndASignalEndsItWithZero) {
  QProcess process;
  Start(process, "program", {"--inverter", "roof", "watch", "--every", "5"});
  const std::string out = AwaitOutput(process, ".ped: ");
  SignalRunning(process, SIGTERM);
  const Outcome run = Finish(process);
  EXPECT_EQ(run.code, kExitDone) << run.err;
  EXPECT_NE(out.find(ImportLine(BasePath() + ".phd", 40)), std::string::npos) << out;
  EXPECT_NE(Status().find(", 40\n  energy: "), std::string::npos) << Status();
  // Unattended, its checks' new finding is a line of the journal.
  EXPECT_NE((out + run.out).find("\nnew finding: "), std::string::npos) << out + run.out;
  // No progress while watching: the journal gets the download's notice, the summary and the
  // import lines alone. The notice depends on the hour: the full download an empty archive is due
  // waits for the afternoon, and before it the new-records download finds nothing to continue.
  EXPECT_THAT(run.err,
              AnyOf("orvane-archive: The inverter's memory does not continue the archive: "
                    "downloading all of it.\n",
                    "orvane-archive: The inverter has had no full download for seven days: "
                    "downloading all of it.\n"));
}

// A signal during a cycle's download ends it as Cancel does, its whole records imported, and
// watch with 0.
TEST_F(DownloadProgram, ASignalDuringWatchsDownloadCancelsItAndEndsWithZero) {
  Simulate(300, 12, 20);
  QProcess process;
  Start(process, "program", {"--inverter", "roof", "watch"});
  // Watch shows no progress: the download runs for seconds at this pace.
  usleep(1'500'000);
  SignalRunning(process, SIGTERM);
  const Outcome run = Finish(process);
  EXPECT_EQ(run.code, kExitDone) << run.err;
  EXPECT_NE(run.err.find("orvane-archive: The download was cancelled.\n"), std::string::npos)
      << run.err;
  const std::string base = BasePath();
  if (!base.empty()) {
    const std::string written = ReadFile(base + ".phd");
    const int samples = static_cast<int>(std::count(written.begin(), written.end(), '\n'));
    EXPECT_NE(run.out.find(ImportLine(base + ".phd", samples)), std::string::npos) << run.out;
  }
}

// An inverter that stops answering is told once, with no message of the download's.
TEST_F(DownloadProgram, WatchTellsOnceThatTheInverterStoppedAnswering) {
  environment_.insert("ORVANE_SIM_FAULT", "silent:1");
  QProcess process;
  Start(process, "program", {"--inverter", "roof", "watch"});
  const std::string out = AwaitOutput(process, "; trying every 30 minutes.\n");
  SignalRunning(process, SIGINT);
  const Outcome run = Finish(process);
  EXPECT_EQ(run.code, kExitDone) << run.err;
  EXPECT_TRUE(std::regex_match(out, std::regex("The inverter stopped answering at [0-2][0-9]:[0-5]"
                                               "[0-9]; trying every 30 minutes\\.\n")))
      << out;
  EXPECT_EQ(run.err, "");
}

TEST_F(DownloadProgram, WatchTakesMinutesFromOneToADay) {
  for (const char* every : {"0", "1441", "ten", "-5", ""}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunArchiveProgram({"--database", ArchiveUrl(), "watch", "--every", every}, out, err),
              kExitUsage)
        << every;
    EXPECT_NE(err.str().find("--every needs a whole number of minutes from 1 to 1440"),
              std::string::npos)
        << err.str();
  }
}

}  // namespace
