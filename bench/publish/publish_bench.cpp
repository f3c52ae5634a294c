// SPDX-License-Identifier: GPL-3.0-or-later
// The bundled pair published as a process, as a user runs it: to a local InfluxDB beside
// `curl --data-binary` of the same line protocol (the bound), and to a local MQTT broker with the
// discovery configs and states. And ten years of one inverter through the InfluxDB sink in this
// process, which is the sink's share of a new sink's first publish. Both servers are started for the run from the tests' script, on
// free loopback ports; every repetition writes into a new database or under a new topic prefix,
// so that every point and every retained message is new.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "bench/archive/bench_archives.h"
#include "publish/influxdb_sink.h"

extern char** environ;

namespace {

const std::string kPair = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00.phd";
const std::string kTool = std::string(ORVANE_PROGRAM_DIR) + "../bench/publish_pair";
const std::string kArchiveProgram = std::string(ORVANE_PROGRAM_DIR) + "orvane-archive";
const std::string kServerScript =
    std::string(ORVANE_SOURCE_DIR) + "scripts/publish-test-servers.sh";

// Runs a program to its end with its standard output into outputPath; true for exit code 0.
bool Run(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The servers of the run and what the benchmarks need of them.
struct Servers {
  std::string state = "/tmp/orvane-publish-bench-" + std::to_string(getpid()) + ".state";
  std::string lines = "/tmp/orvane-publish-bench-" + std::to_string(getpid()) + ".lines";
  std::map<std::string, std::string> values;
  bool started = false;

  Servers() {
    started = Run({"bash", kServerScript, "start", state});
    std::ifstream file(state);
    for (std::string line; std::getline(file, line);) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    started = started && Run({kTool, "--lines", kPair}, lines);
  }
  ~Servers() {
    Run({"bash", kServerScript, "stop", state});
    std::remove(lines.c_str());
  }
  std::string Influx() const { return "127.0.0.1:" + values.at("influxdb_port"); }
  // A new database, made outside the time taken.
  std::string NewDatabase() {
    const std::string name = "bench_" + std::to_string(++databases);
    Run({"curl", "-sf", "-XPOST", "http://" + Influx() + "/query", "--data-urlencode",
         "q=CREATE DATABASE " + name});
    return name;
  }
  int databases = 0;
};

Servers* servers = nullptr;

void PublishPairToInfluxDb(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string url = "http://" + servers->Influx() + "/" + servers->NewDatabase();
    state.ResumeTiming();
    if (!Run({kTool, "--influxdb", url, kPair})) state.SkipWithError("publish_pair failed");
  }
}

void CurlPairToInfluxDb(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string url =
        "http://" + servers->Influx() + "/write?db=" + servers->NewDatabase() + "&precision=s";
    state.ResumeTiming();
    if (!Run({"curl", "-sf", "--data-binary", "@" + servers->lines, url}))
      state.SkipWithError("curl failed");
  }
}

void PublishDiscoveryAndStatesToMqtt(benchmark::State& state) {
  int prefixes = 0;
  for (auto _ : state) {
    const std::string prefix = "bench" + std::to_string(++prefixes);
    const std::string url = "mqtt://" + servers->values.at("mqtt_user") + ":" +
                            servers->values.at("mqtt_password") +
                            "@127.0.0.1:" + servers->values.at("mqtt_port") + "/" + prefix +
                            "?discovery=" + prefix + "_ha";
    if (!Run({kTool, "--mqtt", url, kPair})) state.SkipWithError("publish_pair failed");
  }
}

// Ten years of downloads as one update: each sample and each day once, as the archive holds them.
const InverterUpdate& TenYears() {
  static const InverterUpdate update = [] {
    InverterUpdate tenYears;
    tenYears.inverter = "ten years";
    std::map<ClockSeconds, DataSampleRecord> samples;
    std::map<ClockDay, EnergyRecord> days;
    for (const HistoryFileRecords& download : LongHistory(sim::ClockTime{2004, 1, 1}, 10)) {
      for (const DataSampleRecord& record : download.samples) {
        ClockSeconds time = 0;
        if (SampleTime(record, &time)) samples[time] = record;
      }
      for (const EnergyRecord& record : download.energy) {
        ClockDay day = 0;
        if (EnergyDay(record, &day)) days[day] = record;
      }
    }
    for (const auto& [time, record] : samples) tenYears.samples.push_back(record);
    for (const auto& [day, record] : days) tenYears.energyDays.push_back(record);
    return tenYears;
  }();
  return update;
}

void TenYearsToNewInfluxDb(benchmark::State& state) {
  const InverterUpdate& update = TenYears();
  for (auto _ : state) {
    state.PauseTiming();
    SinkUrl url;
    std::string error;
    ParseSinkUrl("http://" + servers->Influx() + "/" + servers->NewDatabase(), &url, &error);
    state.ResumeTiming();
    InfluxDbSink sink(url);
    const Delivery delivery = sink.Send(update);
    if (!delivery.Complete()) state.SkipWithError(delivery.reason.c_str());
  }
  state.counters["records"] = static_cast<double>(update.samples.size() + update.energyDays.size());
}

// The archives the publish command reads: the bundled pair, and ten years of one inverter, each
// stored once for the run. Every repetition publishes to a new database, a new sink to the
// archive, which is sent everything.
struct BenchArchives {
  std::string folder = "/tmp/orvane-publish-bench-archives-" + std::to_string(getpid());
  std::string pair = "sqlite:" + folder + "/pair.sqlite";
  std::string tenYears = "sqlite:" + folder + "/ten-years.sqlite";
  bool stored = false;

  BenchArchives() {
    std::filesystem::create_directories(folder);
    HistoryArchive pairArchive, tenYearsArchive;
    std::string error;
    if (!OpenArchiveAt(pairArchive, pair, &error) ||
        !OpenArchiveAt(tenYearsArchive, tenYears, &error)) {
      return;
    }
    for (const FileImportReport& report : ImportHistoryFiles(pairArchive, {kPair}, "roof")) {
      if (report.outcome != FileImportReport::Outcome::Stored) return;
    }
    for (const HistoryFileRecords& download : LongHistory(sim::ClockTime{2004, 1, 1}, 10)) {
      ImportCounts counts;
      if (!tenYearsArchive.Import(download, "ten years", &counts)) return;
    }
    stored = true;
  }
  ~BenchArchives() { std::filesystem::remove_all(folder); }
};

BenchArchives* archives = nullptr;

// orvane-archive publish of an archive to a new database (or with mqtt under a new topic
// prefix), as a process; the records it says it sent are shown.
void PublishCommand(benchmark::State& state, const std::string& archive, bool mqtt = false) {
  const std::string output = archives->folder + "/publish.out";
  // Counted over the repetitions too, so that every one is a new sink.
  static int prefixes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string prefix = "command" + std::to_string(++prefixes);
    const std::string url = mqtt ? "mqtt://" + servers->values.at("mqtt_user") + ":" +
                                       servers->values.at("mqtt_password") +
                                       "@127.0.0.1:" + servers->values.at("mqtt_port") + "/" +
                                       prefix + "?discovery=" + prefix + "_ha"
                                 : "http://" + servers->Influx() + "/" + servers->NewDatabase();
    state.ResumeTiming();
    if (!Run({kArchiveProgram, "--database", archive, "publish", mqtt ? "--mqtt" : "--influxdb",
              url},
             output))
      state.SkipWithError("orvane-archive publish failed");
  }
  std::ifstream said(output);
  std::string line;
  std::getline(said, line);  // "<sink>: <n> records sent"
  const size_t count = line.rfind(": ");
  state.counters["records"] = count == std::string::npos ? 0 : std::stod(line.substr(count + 2));
}

void PublishCommandPairToInfluxDb(benchmark::State& state) {
  PublishCommand(state, archives->pair);
}

void PublishCommandPairToMqtt(benchmark::State& state) {
  PublishCommand(state, archives->pair, true);
}

void PublishCommandTenYearsToNewInfluxDb(benchmark::State& state) {
  PublishCommand(state, archives->tenYears);
}

BENCHMARK(PublishCommandPairToInfluxDb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PublishCommandPairToMqtt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PublishCommandTenYearsToNewInfluxDb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(PublishPairToInfluxDb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlPairToInfluxDb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PublishDiscoveryAndStatesToMqtt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TenYearsToNewInfluxDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // Qt SQL's drivers
  benchmark::Initialize(&argc, argv);
  Servers running;
  if (!running.started) return 1;
  servers = &running;
  BenchArchives stored;
  if (!stored.stored) return 1;
  archives = &stored;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
