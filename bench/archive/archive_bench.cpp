// SPDX-License-Identifier: GPL-3.0-or-later
// The archive on SQLite and on a PostgreSQL server of its own: importing a full pair (beside the
// engine's own bulk insert of the same rows), exporting a long history as CSV, and the status and
// the calendar's days of ten and thirty years. Every repetition imports records the archive has
// not seen, under an inverter of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "archive/archive_health.h"
#include "archive/history_archive.h"
#include "archive/pair_import.h"
#include "archive/record_export.h"
#include "bench/archive/bench_archives.h"
#include "bench/archive/bulk_insert.h"
#include "health/health_checks.h"
#include "sim/history_generator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kSampleBase = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00";

BenchPlaces* places = nullptr;

// An open archive for a benchmark; false after telling the benchmark why not.
bool OpenArchive(benchmark::State& run, HistoryArchive& archive, const std::string& name) {
  const std::string url = places->Url(run.range(0) == 1, name);
  ArchiveLocation location;
  std::string error;
  if (url.empty()) {
    run.SkipWithError("no PostgreSQL server could be started");
    return false;
  }
  if (!ParseArchiveUrl(url, &location, &error) || !archive.Open(location)) {
    run.SkipWithError((error + archive.LastError()).c_str());
    return false;
  }
  return true;
}

// Imports the pair; the count of records that were new to the archive.
int ImportPair(benchmark::State& run, HistoryArchive& archive, const std::string& base,
               const std::string& inverter) {
  int added = 0;
  for (const char* extension : {".phd", ".ped"}) {
    const std::string path = base + extension;
    FileImport result;
    if (!ImportHistoryFile(archive, {path, KindOfHistoryFile(path)}, inverter, &result) ||
        !result.read) {
      run.SkipWithError((archive.LastError() + result.error).c_str());
    }
    added += result.counts.added;
  }
  return added;
}

// The bundled sample pair (1022 samples, 730 energy days), read and stored under a new inverter
// each time.
void ImportFullPair(benchmark::State& run) {
  HistoryArchive archive;
  if (!OpenArchive(run, archive, "import")) return;
  int added = 0;
  for (auto _ : run)
    added = ImportPair(run, archive, kSampleBase, places->NewInverter("full pair"));
  run.counters["new_records"] = added;
}
BENCHMARK(ImportFullPair)->Apply(OnBothBackends);

// The rows an import of the bundled pair writes, stored by the engine's own bulk insert (a
// prepared statement stepped row by row in SQLite, COPY in PostgreSQL) under a new inverter each
// time: the bound for ImportFullPair.
void BulkInsertFullPair(benchmark::State& run) {
  const bool postgresql = run.range(0) == 1;
  if (postgresql && places->Socket().empty()) {
    run.SkipWithError("no PostgreSQL server could be started");
    return;
  }
  {
    HistoryArchive archive;  // the archive's schema in the database
    if (!OpenArchive(run, archive, "bulk")) return;
  }
  const PairRows rows = PairRowsOf(kSampleBase);
  std::string error;
  std::unique_ptr<BulkInserter> inserter =
      postgresql ? PostgresqlBulkInserter(places->Socket(), &error)
                 : SqliteBulkInserter(places->Url(false, "bulk").substr(7), &error);
  if (inserter == nullptr) {
    run.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : run) {
    if (!inserter->Insert(rows, places->NewInverter("bulk"), &error)) {
      run.SkipWithError(error.c_str());
      break;
    }
  }
  run.counters["rows"] = static_cast<double>(rows.RowCount());
}
BENCHMARK(BulkInsertFullPair)->Apply(OnBothBackends);

// The download a day after the bundled one into an archive that holds the bundled one: mostly
// records already stored, a day of new samples, one energy day grown.
void ImportNextDayPair(benchmark::State& run) {
  HistoryArchive archive;
  if (!OpenArchive(run, archive, "next-day")) return;
  sim::HistoryOptions next;
  next.downloadTime = sim::DaysLater(next.downloadTime, 1);
  const std::string base = places->Folder() + "/" + sim::DownloadBaseName(next.downloadTime);
  sim::WriteDownloadedPair(sim::GenerateControllerMemory(next), base);
  int added = 0;
  for (auto _ : run) {
    run.PauseTiming();
    const std::string inverter = places->NewInverter("next day");
    ImportPair(run, archive, kSampleBase, inverter);
    run.ResumeTiming();
    added = ImportPair(run, archive, base, inverter);
  }
  run.counters["new_records"] = added;
}
BENCHMARK(ImportNextDayPair)->Apply(OnBothBackends);

// The archive of a long history, stored once per backend and inverter for the whole run.
bool LongArchive(benchmark::State& run, HistoryArchive& archive, const std::string& inverter,
                 int years) {
  if (!OpenArchive(run, archive, "long")) return false;
  if (!places->StoreOnce(run.range(0), inverter)) return true;
  for (const HistoryFileRecords& records : LongHistory({2006, 1, 1, 21, 0, 0}, years)) {
    ImportCounts counts;
    if (!archive.Import(records, inverter, &counts)) {
      run.SkipWithError(archive.LastError().c_str());
      return false;
    }
  }
  // A running server's autovacuum gathers the statistics of a table that grew this much within
  // a minute; the benchmark does not wait for it.
  if (run.range(0) == 1) {
    {
      QSqlDatabase server = QSqlDatabase::addDatabase("QPSQL", "orvane-bench-analyze");
      server.setHostName(QString::fromStdString(places->Socket()));
      server.setDatabaseName("postgres");
      if (!server.open() || !QSqlQuery(server).exec("ANALYZE")) {
        run.SkipWithError(server.lastError().text().toStdString().c_str());
      }
      server.close();
    }
    QSqlDatabase::removeDatabase("orvane-bench-analyze");
  }
  return true;
}

// Every sample of the years as CSV, to a sink that only counts.
void ExportYears(benchmark::State& run, const std::string& inverter, int years) {
  HistoryArchive archive;
  if (!LongArchive(run, archive, inverter, years)) return;
  size_t bytes = 0;
  for (auto _ : run) {
    bytes = 0;
    const ExportResult result = ExportSamples(archive, inverter, 0, DayOfDate(2100, 1, 1), ',',
                                              [&bytes](const std::string& text) {
                                                bytes += text.size();
                                                return true;
                                              });
    if (result != ExportResult::Done) run.SkipWithError(archive.LastError().c_str());
  }
  InverterStatus status;
  archive.Status(inverter, &status);
  run.counters["samples"] = static_cast<double>(status.samples);
  run.counters["bytes"] = static_cast<double>(bytes);
}
// Sixteen years hold more than 400 000 samples.
void ExportLongHistory(benchmark::State& run) { ExportYears(run, "sixteen years", 16); }
void ExportTenYears(benchmark::State& run) { ExportYears(run, "ten years", 10); }
BENCHMARK(ExportTenYears)->Apply(OnBothBackends);
BENCHMARK(ExportLongHistory)->Apply(OnBothBackends);

// The status of an inverter with years of samples and energy: what `status` prints of it.
void StatusOfYears(benchmark::State& run, const std::string& inverter, int years) {
  HistoryArchive archive;
  if (!LongArchive(run, archive, inverter, years)) return;
  InverterStatus status;
  for (auto _ : run) {
    if (!archive.Status(inverter, &status)) run.SkipWithError(archive.LastError().c_str());
  }
  run.counters["samples"] = static_cast<double>(status.samples);
  run.counters["energy_days"] = static_cast<double>(status.energyDays);
}
void StatusOfTenYears(benchmark::State& run) { StatusOfYears(run, "ten years", 10); }
void StatusOfThirtyYears(benchmark::State& run) { StatusOfYears(run, "thirty years", 30); }
BENCHMARK(StatusOfTenYears)->Apply(OnBothBackends);
BENCHMARK(StatusOfThirtyYears)->Apply(OnBothBackends);

// `health` over thirty years against its baseline `status`, each on a connection of its own
// opened at every repetition, so that nothing read before is at hand: the health checks'
// reads and checks (the goal: within 100 ms), and the status of the same inverter.
constexpr char kThirtyYears[] = "thirty years";
// A day after the long history's last download, as `--at` sets it.
constexpr char kHealthAt[] = "2036-01-02";

void HealthOfThirtyYears(benchmark::State& run) {
  {
    HistoryArchive stored;
    if (!LongArchive(run, stored, kThirtyYears, 30)) return;
  }
  size_t findings = 0, samples = 0;
  ClockDay day;
  ParseDate(kHealthAt, &day);
  for (auto _ : run) {
    HistoryArchive archive;
    HealthInput input;
    if (!OpenArchive(run, archive, "long") ||
        !ReadHealthInput(archive, kThirtyYears, kCheckedDays, DateTimeOfClock(day * kSecondsPerDay),
                         &input)) {
      run.SkipWithError(archive.LastError().c_str());
      break;
    }
    findings = RunHealthChecks(input).size();
    samples = input.samples.size();
  }
  run.counters["samples_read"] = static_cast<double>(samples);
  run.counters["findings"] = static_cast<double>(findings);
}
void StatusOfThirtyYearsAfresh(benchmark::State& run) {
  {
    HistoryArchive stored;
    if (!LongArchive(run, stored, kThirtyYears, 30)) return;
  }
  for (auto _ : run) {
    HistoryArchive archive;
    InverterStatus status;
    if (!OpenArchive(run, archive, "long") || !archive.Status(kThirtyYears, &status)) {
      run.SkipWithError(archive.LastError().c_str());
      break;
    }
  }
}
BENCHMARK(StatusOfThirtyYearsAfresh)->Apply(OnBothBackends);
BENCHMARK(HealthOfThirtyYears)->Apply(OnBothBackends);

// The same as processes, as a timer or a script runs them: `orvane-archive health` (the goal:
// within 150 ms) beside `orvane-archive status --inverter` of the same inverter.
int RunArchiveProcess(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void ArchiveCommandOfThirtyYears(benchmark::State& run, const std::vector<std::string>& command,
                                 const std::vector<int>& expected) {
  {
    HistoryArchive stored;
    if (!LongArchive(run, stored, kThirtyYears, 30)) return;
  }
  std::vector<std::string> arguments = {ORVANE_PROGRAM_DIR "orvane-archive", "--database",
                                        places->Url(run.range(0) == 1, "long"), "--inverter",
                                        kThirtyYears};
  arguments.insert(arguments.end(), command.begin(), command.end());
  for (auto _ : run) {
    const int code = RunArchiveProcess(arguments);
    if (std::find(expected.begin(), expected.end(), code) == expected.end()) {
      run.SkipWithError(("exit code " + std::to_string(code)).c_str());
      break;
    }
  }
}
void HealthProcessOfThirtyYears(benchmark::State& run) {
  // Exit 6 with findings: downloads stamped later than the computer's clock count as made at
  // their import, so the last one is overdue by the time that counts as now.
  ArchiveCommandOfThirtyYears(run, {"health", "--at", kHealthAt}, {0, 6});
}
void StatusProcessOfThirtyYears(benchmark::State& run) {
  ArchiveCommandOfThirtyYears(run, {"status"}, {0});
}
// The time is the wall clock's: the processes' own is not this one's.
BENCHMARK(StatusProcessOfThirtyYears)->Apply(OnBothBackends)->UseRealTime();
BENCHMARK(HealthProcessOfThirtyYears)->Apply(OnBothBackends)->UseRealTime();

// The days of thirty years that hold samples, as the Open Archive calendar marks them.
void SampleDaysOfThirtyYears(benchmark::State& run) {
  HistoryArchive archive;
  if (!LongArchive(run, archive, "thirty years", 30)) return;
  std::vector<ClockDay> days;
  for (auto _ : run) {
    if (!archive.SampleDays("thirty years", &days)) run.SkipWithError(archive.LastError().c_str());
  }
  run.counters["days"] = static_cast<double>(days.size());
}
BENCHMARK(SampleDaysOfThirtyYears)->Apply(OnBothBackends);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  BenchPlaces benchPlaces;
  places = &benchPlaces;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
