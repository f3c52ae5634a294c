// SPDX-License-Identifier: GPL-3.0-or-later
// The health checks over 30 years of the simulated inverter's history, downloaded every week,
// beside a walk over every record once. Every repetition gets a fresh copy of the input.
#include <benchmark/benchmark.h>

#include <climits>

#include "health/health_checks.h"
#include "history/history_records.h"
#include "tests/health/simulated_archive.h"

namespace {

constexpr int kYears = 30;
constexpr int kEveryDays = 7;

// The baseline: every sample's power and every day's energy read once.
void WalkRecordsOnce(benchmark::State& run, const HealthInput& prepared) {
  for (auto _ : run) {
    run.PauseTiming();
    const HealthInput input = prepared;
    run.ResumeTiming();
    double sum = 0;
    for (const HealthSample& sample : input.samples)
      sum += SampleValue(sample.record, kOffsetPower);
    for (const HealthEnergyDay& day : input.energyDays) sum += day.kWh;
    benchmark::DoNotOptimize(sum);
  }
  run.counters["samples"] = static_cast<double>(prepared.samples.size());
  run.counters["energy days"] = static_cast<double>(prepared.energyDays.size());
}

void Checks(benchmark::State& run, const HealthInput& prepared, int days) {
  HealthOptions options;
  options.days = days;
  size_t findings = 0;
  for (auto _ : run) {
    run.PauseTiming();
    const HealthInput input = prepared;
    run.ResumeTiming();
    findings = RunHealthChecks(input, options).size();
    benchmark::DoNotOptimize(findings);
  }
  run.counters["findings"] = static_cast<double>(findings);
}

// From the raw records, as the archive will hand them over, to the findings.
void InputAndChecks(benchmark::State& run, const health_testing::SimulatedArchive& archive) {
  for (auto _ : run) {
    run.PauseTiming();
    const health_testing::SimulatedArchive copy = archive;
    run.ResumeTiming();
    benchmark::DoNotOptimize(RunHealthChecks(copy.Input()).size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const health_testing::SimulatedArchive archive({2004, 4, 1, 18, 30, 0}, kEveryDays,
                                                 kYears * 365 / kEveryDays);
  const HealthInput input = archive.Input();
  benchmark::RegisterBenchmark("WalkRecordsOnce", WalkRecordsOnce, input)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HealthChecks/30days", Checks, input, kCheckedDays)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HealthChecks/alldays", Checks, input, INT_MAX)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("InputFromRecordsAndChecks/30days", InputAndChecks, archive)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
