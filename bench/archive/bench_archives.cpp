// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/archive/bench_archives.h"

#include <unistd.h>

#include <QCryptographicHash>

#include "archive/clock_time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Sets up a temporary folder and a PostgreSQL server for one benchmark run, and builds long
// simulated histories to store there. The constructor starts the server through a shell script and
// reads its socket from a state file; Url turns folder and socket into archive addresses, and the
// destructor hands the same state file back to the script. LongHistory makes its records straight
// from generated controller memory.
const std::string kServerScript =
    std::string(ORVANE_SOURCE_DIR) + "scripts/postgresql-test-server.sh";

}  // namespace

BenchPlaces::BenchPlaces()
    : folder_(fs::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()))) {
  fs::create_directories(folder_);
  state_ = (folder_ / "postgresql.state").string();
  // After a failed start socket_ stays empty and Url returns an empty string for PostgreSQL, while
  // SQLite addresses still work.
  if (std::system(("bash " + kServerScript + " start " + state_ + " > /dev/null").c_str()) == 0) {
    std::ifstream state(state_);
    for (std::string line; std::getline(state, line);) {
      if (line.starts_with("socket=")) socket_ = line.substr(7);
    }
  }
}

BenchPlaces::~BenchPlaces() {
  // The state file lies inside the folder, so the script must run before the folder is removed.
  std::system(("bash " + kServerScript + " stop " + state_).c_str());
  fs::remove_all(folder_);
}

std::string BenchPlaces::Url(bool postgresql, const std::string& name) const {
  // Only SQLite gives each name a database of its own; on PostgreSQL the name is ignored and all
  // callers share one.
  if (!postgresql) return "sqlite:" + (folder_ / (name + ".sqlite")).string();
  return socket_.empty() ? "" : "postgresql:///postgres?host=" + socket_;
}

std::vector<HistoryFileRecords> LongHistory(const sim::ClockTime& first, int years) {
  std::vector<HistoryFileRecords> downloads;
  // The integer division adds a leap day per four full years: 10 years give 3650 + 2 = 3652 days.
  const int days = years * 365 + years / 4;
  auto add = [&](int day, int samples, int energyDays) {
    sim::HistoryOptions options;
    options.downloadTime = sim::DaysLater(first, day);
    options.samples = samples;
    options.energyDays = energyDays;
    const sim::ControllerMemory memory = sim::GenerateControllerMemory(options);
    HistoryFileRecords records;
    const auto bytes = sim::DownloadedBytes(
        memory, samples > 0 ? sim::HistoryArea::DataSamples : sim::HistoryArea::Energy);
    for (size_t at = 0; at<bytes.size(); at += samples> 0 ? 32 : 8) {
      if (samples > 0) {
        records.samples.emplace_back();
        std::memcpy(records.samples.back().bytes, &bytes[at], 32);
      } else {
        records.energy.emplace_back();
        std::memcpy(records.energy.back().bytes, &bytes[at], 8);
      }
    }
    const sim::ClockTime& at = options.downloadTime;
    records.downloadTime = SecondsOf(at.year, at.month, at.day, at.hour, at.minute, at.second);
    // Each download a file of its own, as the archive tells files apart.
    records.fileName =
        sim::DownloadBaseName(options.downloadTime) + (samples > 0 ? ".phd" : ".ped");
    records.contentSha256 =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toStdString();
    downloads.push_back(std::move(records));
  };
  for (int day = 9; day <= days; day += 9) add(day, sim::kDataCapacity, 0);
  // The loop runs one step past the end and min pulls that step back to the last day: 3652 days
  // give downloads on days 700, 1400, 2100, 2800, 3500 and 3652.
  for (int day = 700; day < days + 700; day += 700) add(std::min(day, days), 0, 730);
  return downloads;
}

void OnBothBackends(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("postgresql")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  benchmark->Repetitions(7)->ReportAggregatesOnly(true);
}
