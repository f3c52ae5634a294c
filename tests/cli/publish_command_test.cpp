// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-archive publish against the real InfluxDB and MQTT broker of the publish_servers
// fixture: what the archive holds reads back from InfluxDB as the export writes it, each
// record once, and a sink that was down or refused gets what waits the next time.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "cli/archive_program.h"
#include "publish/background_publisher.h"
#include "publish/line_protocol.h"
#include "publish/sink_url.h"
#include "sim/history_generator.h"
#include "tests/cli/tcp_forwarder.h"
#include "tests/history/test_support.h"
#include "tests/publish/mqtt_subscriber.h"
#include "tests/publish/publish_test_servers.h"

namespace {

using testing_support::TempFolder;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// A sink's URL as every message names it.
std::string Shown(const std::string& url) {
  SinkUrl parsed;
  std::string error;
  EXPECT_TRUE(ParseSinkUrl(url, &parsed, &error)) << error;
  return parsed.Display();
}

class PublishCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    // The controller's clock read as UTC, so an instant is the clock's own seconds.
    setenv("TZ", "UTC", 1);
    tzset();
    database_ = FreshDatabase();
  }

  Outcome Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--database", archive_});
    std::ostringstream out, err;
    const int code = RunArchiveProgram(arguments, out, err);
    return {code, out.str(), err.str()};
  }

  // Two downloads nine days apart, the second overlapping the first; the bases of their pairs.
  std::vector<std::string> ImportOverlappingDownloads() {
    sim::HistoryOptions first;
    first.downloadTime = {2013, 5, 1, 18, 30, 0};
    first.energyDays = 40;
    const std::vector<std::string> bases =
        sim::WriteOverlappingDownloads(folder_.File(""), first, 9, 2);
    for (const std::string& base : bases) {
      const Outcome imported = Run({"--inverter", "roof", "import", base + ".phd"});
      EXPECT_EQ(imported.code, kExitDone) << imported.err;
    }
    return bases;
  }

  // The export of the inverter's samples and energy days, each row as "instant,values..." with
  // its time in seconds since 1970 (the clock's, as TZ is UTC).
  std::vector<std::string> ExportedRows(const std::string& kind) {
    const Outcome exported = Run({"--inverter", "roof", "export", kind});
    EXPECT_EQ(exported.code, kExitDone) << exported.err;
    std::vector<std::string> rows;
    std::istringstream lines(exported.out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::tm parts{};
      // A sample's time, or an energy day's date alone (its instant is midnight).
      const bool dateAlone = line.size() > 10 && line[10] == ',';
      std::sscanf(line.c_str(), dateAlone ? "%d-%d-%d" : "%d-%d-%d%*c%d:%d:%d", &parts.tm_year,
                  &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
      parts.tm_year -= 1900;
      parts.tm_mon -= 1;
      std::string row = std::to_string(timegm(&parts));
      std::istringstream values(line.substr(line.find(',')));
      for (std::string value; std::getline(values, value, ',');) {
        if (!value.empty()) row += "," + std::to_string(std::stod(value));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The points of a measurement in InfluxDB, each as "instant,values..." in the order of the
  // export's columns.
  std::vector<std::string> InfluxRowsOf(const std::string& measurement,
                                        const std::vector<std::string>& columns) {
    std::string fields;
    for (const std::string& column : columns) fields += (fields.empty() ? "" : ", ") + column;
    std::vector<std::string> rows;
    for (const QJsonValue& point : InfluxRows(
             database_, "SELECT " + fields + " FROM " + measurement + " WHERE inverter = 'roof'")) {
      const QJsonArray values = point.toArray();
      std::string row = std::to_string(values.at(0).toInteger());
      for (qsizetype k = 1; k < values.size(); ++k) {
        row += "," + std::to_string(values.at(k).toDouble());
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> InfluxSamples() {
    return InfluxRowsOf("samples", {"temperature_C", "string1_V", "string1_A", "string2_V",
                                    "string2_A", "grid_L1_V", "grid_L1_A", "grid_L2_V", "grid_L2_A",
                                    "grid_L3_V", "grid_L3_A", "power_W"});
  }
  std::vector<std::string> InfluxEnergy() { return InfluxRowsOf("energy_days", {"energy_kWh"}); }

  std::string InfluxUrl() const { return TestServers().InfluxDbUrl(database_); }

  TempFolder folder_;
  std::string archive_ = "sqlite:" + folder_.File("archive.sqlite");
  std::string database_;
};

TEST_F(PublishCommandTest, InfluxDbHoldsWhatTheArchiveShowsAndGetsEachRecordOnce) {
  const std::vector<std::string> bases = ImportOverlappingDownloads();
  const std::vector<std::string> samples = ExportedRows("samples");
  const std::vector<std::string> energy = ExportedRows("energy");
  ASSERT_GT(samples.size(), 1022u);

  const Outcome first = Run({"publish", "--influxdb", InfluxUrl()});
  EXPECT_EQ(first.code, kExitDone) << first.err;
  EXPECT_EQ(first.out, Shown(InfluxUrl()) + ": " + std::to_string(samples.size() + energy.size()) +
                           " records sent\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(InfluxSamples(), samples);
  EXPECT_EQ(InfluxEnergy(), energy);

  const Outcome second = Run({"publish", "--influxdb", InfluxUrl()});
  EXPECT_EQ(second.code, kExitDone) << second.err;
  EXPECT_EQ(second.out, Shown(InfluxUrl()) + ": 0 records sent\n");
  const Outcome status = Run({"publish", "--status", "--influxdb", InfluxUrl()});
  EXPECT_EQ(status.code, kExitDone) << status.err;
  EXPECT_NE(status.out.find(Shown(InfluxUrl()) + ": acknowledged up to "), std::string::npos)
      << status.out;
  EXPECT_TRUE(status.out.ends_with("; 0 records wait\n")) << status.out;
  // Without a sink named or configured: every sink the archive has sent to.
  EXPECT_EQ(Run({"publish", "--status"}).out, status.out);

  // Taking the later download back deletes what it alone held.
  const Outcome forgotten = Run({"--inverter", "roof", "forget", bases[1] + ".phd"});
  ASSERT_EQ(forgotten.code, kExitDone) << forgotten.err;
  const std::vector<std::string> left = ExportedRows("samples");
  ASSERT_LT(left.size(), samples.size());
  const Outcome third = Run({"publish", "--influxdb", InfluxUrl()});
  EXPECT_EQ(third.code, kExitDone) << third.err;
  EXPECT_EQ(InfluxSamples(), left);
  EXPECT_EQ(InfluxEnergy(), ExportedRows("energy"));
}

TEST_F(PublishCommandTest, ASinkThatWasDownGetsEverythingOnceItIsBack) {
  ImportOverlappingDownloads();
  const size_t records = ExportedRows("samples").size() + ExportedRows("energy").size();
  TcpForwarder forwarder(TestServers().influxDbPort);
  const std::string url = "http://127.0.0.1:" + std::to_string(forwarder.Port()) + "/" + database_;
  forwarder.Stop();
  const Outcome down = Run({"publish", "--influxdb", url});
  EXPECT_EQ(down.code, kExitSink);
  EXPECT_EQ(down.out, "");
  EXPECT_EQ(down.err, Shown(url) + ": connection refused; " + std::to_string(records) +
                          " records wait for it\n");
  const Outcome waiting = Run({"publish", "--status", "--influxdb", url});
  EXPECT_EQ(waiting.out, Shown(url) + ": nothing acknowledged yet; " + std::to_string(records) +
                             " records wait\n");

  forwarder.Start();
  const Outcome back = Run({"publish", "--influxdb", url});
  EXPECT_EQ(back.code, kExitDone) << back.err;
  EXPECT_EQ(back.out, Shown(url) + ": " + std::to_string(records) + " records sent\n");
  EXPECT_EQ(InfluxSamples(), ExportedRows("samples"));
}

TEST_F(PublishCommandTest, ASinkThatRefusesABatchSaysWhyInItsOwnWords) {
  ImportOverlappingDownloads();
  // power_W as a string in the same shard: every float power_W after it is a type conflict.
  const std::string first = ExportedRows("samples").front();
  std::string answer;
  ASSERT_EQ(InfluxPost("/write?db=" + database_ + "&precision=s",
                       "samples,inverter=other power_W=\"x\" " + first.substr(0, first.find(',')),
                       &answer),
            204)
      << answer;
  const Outcome refused = Run({"publish", "--influxdb", InfluxUrl()});
  EXPECT_EQ(refused.code, kExitSink);
  EXPECT_NE(refused.err.find(Shown(InfluxUrl()) + ": partial write: field type conflict"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(refused.err.ends_with(" records wait for it\n")) << refused.err;
}

TEST_F(PublishCommandTest, ABrokerGetsTheStateOnceAndARefusedPasswordIsItsReason) {
  ImportOverlappingDownloads();
  MqttSubscriber subscriber;
  const std::string prefix = "/publish" + std::to_string(getpid());
  const std::string wrong = TestServers().MqttUrl("wrong", prefix);
  const Outcome refused = Run({"publish", "--mqtt", wrong});
  EXPECT_EQ(refused.code, kExitSink);
  EXPECT_TRUE(refused.err.starts_with(Shown(wrong) + ": connection refused: not authorised; "))
      << refused.err;
  EXPECT_EQ(refused.err.find("wrong"), std::string::npos) << refused.err;

  // The password from the environment instead of the URL.
  const std::string url = "mqtt://" + TestServers().mqttUser +
                          "@127.0.0.1:" + std::to_string(TestServers().mqttPort) + prefix;
  setenv("ORVANE_MQTT_PASSWORD", TestServers().mqttPassword.c_str(), 1);
  const Outcome sent = Run({"publish", "--mqtt", url});
  EXPECT_EQ(sent.code, kExitDone) << sent.err;
  EXPECT_EQ(subscriber.WaitFor(prefix.substr(1) + "/roof/status", "online").payload, "online");
  EXPECT_NE(subscriber.WaitFor(prefix.substr(1) + "/roof/state").payload.find("\"power_W\""),
            std::string::npos);
  const Outcome again = Run({"publish", "--mqtt", url});
  unsetenv("ORVANE_MQTT_PASSWORD");
  EXPECT_EQ(again.code, kExitDone) << again.err;
  EXPECT_EQ(again.out, Shown(url) + ": 0 records sent\n");
}

// Beside the sensors, a binary sensor of device class problem per kind of finding and the
// problems it reads, retained: downloads of 2013 checked now are long overdue.
TEST_F(PublishCommandTest, ABrokerKeepsAProblemSensorPerKindOfFinding) {
  ImportOverlappingDownloads();
  const std::string prefix = "problems" + std::to_string(getpid());
  const std::string url = TestServers().MqttUrl(TestServers().mqttPassword, "/" + prefix) +
                          "?discovery=" + prefix + "-ha";
  const Outcome sent = Run({"publish", "--mqtt", url});
  ASSERT_EQ(sent.code, kExitDone) << sent.err;

  MqttSubscriber later;
  const MqttSubscriber::Received problems = later.WaitFor(prefix + "/roof/problems");
  EXPECT_TRUE(problems.retained);
  EXPECT_EQ(problems.qos, 1);
  const QJsonObject json =
      QJsonDocument::fromJson(QByteArray::fromStdString(problems.payload)).object();
  EXPECT_EQ(json.size(), 14) << problems.payload;
  EXPECT_EQ(json.value("collector").toString(), "ON") << problems.payload;
  EXPECT_TRUE(json.value("collector_text").toString().startsWith("No download since 2013-05-10"))
      << problems.payload;
  for (const char* kind :
       {"string", "output", "grid", "temperature", "collector", "gap", "clock"}) {
    const std::string topic = prefix + "-ha/binary_sensor/roof/" + kind + "/config";
    const MqttSubscriber::Received config = later.WaitFor(topic);
    EXPECT_TRUE(config.retained) << topic;
    const QJsonObject parsed =
        QJsonDocument::fromJson(QByteArray::fromStdString(config.payload)).object();
    EXPECT_EQ(parsed.value("device_class").toString(), "problem") << topic;
    EXPECT_EQ(parsed.value("state_topic").toString().toStdString(), prefix + "/roof/problems");
    EXPECT_TRUE(json.contains(QString::fromLatin1(kind)));
  }

  // The problems follow the day, not only the records: a publish with nothing new sends them
  // again (to a subscriber already there, not as the broker's retained copy).
  const Outcome again = Run({"publish", "--mqtt", url});
  ASSERT_EQ(again.code, kExitDone) << again.err;
  EXPECT_EQ(again.out, Shown(url) + ": 0 records sent\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool sentAgain = false;
  while (!sentAgain && std::chrono::steady_clock::now() < deadline) {
    const auto messages = later.Messages();
    const auto found = messages.find(prefix + "/roof/problems");
    sentAgain = found != messages.end() && !found->second.retained;
    if (!sentAgain) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(sentAgain);
}

// Home Assistant reads a fall of the lifetime energy as a meter reset: after a forget, the value
// published holds, in this run and the next, and the run says so.
TEST_F(PublishCommandTest, ThePublishedLifetimeEnergyNeverFalls) {
  const std::vector<std::string> bases = ImportOverlappingDownloads();
  MqttSubscriber subscriber;
  const std::string prefix = "lifetime" + std::to_string(getpid());
  const std::string url = TestServers().MqttUrl(TestServers().mqttPassword, "/" + prefix);
  const std::string topic = prefix + "/roof/energy";
  ASSERT_EQ(Run({"publish", "--mqtt", url}).code, kExitDone);
  const std::string first = subscriber.WaitFor(topic).payload;
  const auto lifetimeOf = [](const std::string& payload) {
    const size_t at = payload.find("\"lifetime_kWh\":");
    return at == std::string::npos ? "" : payload.substr(at, payload.find_first_of(",}", at) - at);
  };
  ASSERT_FALSE(lifetimeOf(first).empty()) << first;

  ASSERT_EQ(Run({"--inverter", "roof", "forget", bases[1] + ".phd"}).code, kExitDone);
  const Outcome held = Run({"publish", "--mqtt", url});
  EXPECT_EQ(held.code, kExitDone) << held.err;
  EXPECT_NE(held.out.find(Shown(url) + ": the archive's lifetime energy of roof fell to "),
            std::string::npos)
      << held.out;
  // The energy message again, with the newest day of the archive as it is now.
  for (int tries = 0; tries < 100 && subscriber.WaitFor(topic).payload == first; ++tries) {
    usleep(50'000);
  }
  const std::string after = subscriber.WaitFor(topic).payload;
  EXPECT_NE(after, first);
  EXPECT_EQ(lifetimeOf(after), lifetimeOf(first)) << after;
}

TEST_F(PublishCommandTest, SinksComeFromTheSettingsFileWhenNoneIsNamed) {
  ImportOverlappingDownloads();
  const std::string settingsPath = std::string(getenv("XDG_CONFIG_HOME")) + "/orvane/orvane.conf";
  std::remove(settingsPath.c_str());
  const Outcome none = Run({"publish"});
  EXPECT_EQ(none.code, kExitUsage);
  EXPECT_EQ(none.err,
            "orvane-archive: no sink: name --influxdb or --mqtt, or set Publish/influxdb or "
            "Publish/mqtt in orvane.conf\n");
  const std::string withPassword =
      "http://anna:s3cret@127.0.0.1:" + std::to_string(TestServers().influxDbPort) + "/" +
      database_;
  {
    QSettings settings(QString::fromStdString(settingsPath), QSettings::IniFormat);
    settings.setValue("Publish/influxdb", QString::fromStdString(withPassword));
  }
  ASSERT_EQ(chmod(settingsPath.c_str(), 0644), 0);
  const Outcome shared = Run({"publish"});
  EXPECT_EQ(shared.code, kExitDone) << shared.err;
  EXPECT_EQ(shared.err, "orvane-archive: " + settingsPath +
                            " holds a password and other users can read it; make it yours "
                            "alone (chmod 600)\n");
  EXPECT_EQ(shared.out.find("s3cret"), std::string::npos);
  EXPECT_TRUE(shared.out.starts_with(Shown(withPassword) + ": ")) << shared.out;
  ASSERT_EQ(chmod(settingsPath.c_str(), 0600), 0);
  const Outcome own = Run({"publish"});
  EXPECT_EQ(own.err, "");
  EXPECT_EQ(own.out, Shown(withPassword) + ": 0 records sent\n");
  std::remove(settingsPath.c_str());
}

TEST_F(PublishCommandTest, AnImportPublishesToTheConfiguredSinksAndAFailingOneChangesNothing) {
  const std::string settingsPath = std::string(getenv("XDG_CONFIG_HOME")) + "/orvane/orvane.conf";
  TcpForwarder forwarder(TestServers().influxDbPort);
  const std::string url = "http://127.0.0.1:" + std::to_string(forwarder.Port()) + "/" + database_;
  {
    QSettings settings(QString::fromStdString(settingsPath), QSettings::IniFormat);
    settings.setValue("Publish/influxdb", QString::fromStdString(url));
  }
  sim::HistoryOptions first;
  first.downloadTime = {2013, 5, 1, 18, 30, 0};
  first.energyDays = 40;
  const std::vector<std::string> bases =
      sim::WriteOverlappingDownloads(folder_.File(""), first, 9, 2);

  forwarder.Stop();
  const Outcome down = Run({"--inverter", "roof", "import", bases[0] + ".phd"});
  EXPECT_EQ(down.code, kExitDone);
  EXPECT_TRUE(down.err.starts_with(Shown(url) + ": connection refused; ")) << down.err;
  EXPECT_EQ(std::count(down.err.begin(), down.err.end(), '\n'), 1) << down.err;
  const size_t firstRecords = ExportedRows("samples").size() + ExportedRows("energy").size();
  EXPECT_TRUE(down.err.ends_with(std::to_string(firstRecords) + " records wait for it\n"));

  forwarder.Start();
  const Outcome back = Run({"--inverter", "roof", "import", bases[1] + ".phd"});
  EXPECT_EQ(back.code, kExitDone) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_NE(back.out.find(Shown(url) + ": "), std::string::npos) << back.out;
  EXPECT_EQ(InfluxSamples(), ExportedRows("samples"));
  EXPECT_EQ(InfluxEnergy(), ExportedRows("energy"));
  std::remove(settingsPath.c_str());
}

TEST_F(PublishCommandTest, TheWindowsPublisherRunsOnAThreadAndTellsAFailingSink) {
  ImportOverlappingDownloads();
  const std::string settingsPath = folder_.File("orvane.conf");
  TcpForwarder forwarder(TestServers().influxDbPort);
  const std::string url = "http://127.0.0.1:" + std::to_string(forwarder.Port()) + "/" + database_;
  {
    QSettings settings(QString::fromStdString(settingsPath), QSettings::IniFormat);
    settings.setValue("Publish/influxdb", QString::fromStdString(url));
  }
  std::vector<std::string> lines;
  BackgroundPublisher publisher(
      archive_, [&](const std::string& line) { lines.push_back(line); },
      QString::fromStdString(settingsPath));
  // Runs the event loop until done says so, for at most 15 s.
  auto until = [](const std::function<bool()>& done) {
    for (int tries = 0; tries < 300 && !done(); ++tries) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      usleep(50'000);
    }
    return done();
  };
  forwarder.Stop();
  publisher.Publish("roof");
  ASSERT_TRUE(until([&] { return !lines.empty(); }));
  const size_t records = ExportedRows("samples").size() + ExportedRows("energy").size();
  EXPECT_EQ(lines, std::vector<std::string>{Shown(url) + ": connection refused; " +
                                            std::to_string(records) + " records wait for it"});
  lines.clear();
  forwarder.Start();
  publisher.Publish("roof");
  EXPECT_TRUE(until([&] { return InfluxSamples() == ExportedRows("samples"); }));
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(PublishCommandTest, HostileNamesReadBackAsGivenAndAnOldLineBreakAsAnUnderscore) {
  const std::string pair = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00.phd";
  const std::string hostile =
      "Dach \"S\xc3\xbc"
      "d\", West=1 a\\b 'x'";
  ASSERT_EQ(Run({"--inverter", hostile, "import", pair}).code, kExitDone);
  {
    // A name of an earlier release, before control characters were refused.
    HistoryArchive archive;
    std::string error;
    ASSERT_TRUE(OpenArchiveAt(archive, archive_, &error)) << error;
    for (const FileImportReport& report : ImportHistoryFiles(archive, {pair}, "line\nbreak")) {
      ASSERT_EQ(report.outcome, FileImportReport::Outcome::Stored) << report.error;
    }
  }
  const Outcome published = Run({"publish", "--influxdb", InfluxUrl()});
  EXPECT_EQ(published.code, kExitDone) << published.err;
  std::vector<std::string> names;
  for (const QJsonValue& row :
       InfluxRows(database_, "SHOW TAG VALUES FROM samples WITH KEY = \"inverter\"")) {
    names.push_back(row.toArray().at(1).toString().toStdString());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{hostile, "line_break"}));
}

// watch keeps its connection to the broker: "online" while it runs (the last will "offline" for
// a crash), "offline" once a signal has ended it.
TEST_F(PublishCommandTest, WatchStaysConnectedToTheBrokerUntilItEnds) {
  // A program folder whose libtolvex.so is the simulated library; a copy, as the program finds
  // its folder from its real path.
  std::filesystem::create_directories(folder_.File("program"));
  std::filesystem::copy_file(ORVANE_PROGRAM_DIR "orvane-archive",
                             folder_.File("program/orvane-archive"));
  std::filesystem::create_symlink(ORVANE_PROGRAM_DIR "libtolvex-sim.so",
                                  folder_.File("program/libtolvex.so"));
  const std::string prefix = "watch" + std::to_string(getpid());
  {
    QSettings settings(QString::fromStdString(folder_.File("config/orvane/orvane.conf")),
                       QSettings::IniFormat);
    settings.setValue("Publish/mqtt", QString::fromStdString(TestServers().MqttUrl(
                                          TestServers().mqttPassword, "/" + prefix)));
  }
  ASSERT_EQ(chmod(folder_.File("config/orvane/orvane.conf").c_str(), 0600), 0);
  MqttSubscriber subscriber;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder_.File("config")));
  environment.insert("XDG_DATA_HOME", QString::fromStdString(folder_.File("data")));
  environment.insert("ORVANE_SIM_SAMPLES", "40");
  environment.insert("ORVANE_SIM_ENERGY_DAYS", "12");
  environment.insert("ORVANE_SIM_REPLY_MS", "0");
  QProcess watch;
  watch.setProcessEnvironment(environment);
  watch.start(QString::fromStdString(folder_.File("program/orvane-archive")),
              {"--database", QString::fromStdString(archive_), "--inverter", "roof", "watch"});
  ASSERT_TRUE(watch.waitForStarted());
  EXPECT_EQ(subscriber.WaitFor(prefix + "/roof/status", "online").payload, "online");
  EXPECT_NE(subscriber.WaitFor(prefix + "/roof/state").payload.find("\"power_W\""),
            std::string::npos);
  ASSERT_EQ(watch.state(), QProcess::Running) << watch.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(watch.processId()), SIGTERM), 0);
  ASSERT_TRUE(watch.waitForFinished(30000));
  EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(watch.exitCode(), kExitDone) << watch.readAllStandardError().toStdString();
  EXPECT_EQ(subscriber.WaitFor(prefix + "/roof/status", "offline").payload, "offline");
  const std::string out = watch.readAllStandardOutput().toStdString();
  EXPECT_NE(out.find(Shown(TestServers().MqttUrl("", "/" + prefix)) + ": "), std::string::npos)
      << out;
}

TEST_F(PublishCommandTest, WrongSinksAndNamesAreWrongUsage) {
  ImportOverlappingDownloads();
  const std::vector<std::vector<std::string>> cases = {
      {"publish", "--influxdb", "ftp://host/db"},
      {"publish", "--influxdb", TestServers().MqttUrl("s3cret", "")},
      {"publish", "--mqtt", InfluxUrl()},
      {"publish", "extra", "--influxdb", InfluxUrl()},
      {"--inverter", "roof\nfake", "publish", "--influxdb", InfluxUrl()},
      {"--inverter", "ro\tof", "import", folder_.File("x.phd")},
      {"--inverter", "cellar", "publish", "--influxdb", InfluxUrl()},
  };
  for (const std::vector<std::string>& arguments : cases) {
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.code, kExitUsage) << arguments[1];
    EXPECT_EQ(outcome.out, "") << arguments[1];
    EXPECT_EQ(outcome.err.find("s3cret"), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(Run({"--inverter", "roof\x7f", "status"}).err,
            "orvane-archive: an inverter's name holds no control character\n");
  // The archive's failure comes before a sink's.
  const Outcome noArchive = Run({"--database", "sqlite:" + folder_.File("no/such/a.sqlite"),
                                 "publish", "--influxdb", "http://127.0.0.1:1/db"});
  EXPECT_EQ(noArchive.code, kExitDatabase) << noArchive.err;
}

}  // namespace
