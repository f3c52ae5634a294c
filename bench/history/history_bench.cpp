// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the bundled sample pair (text to buffers and tables) and exporting it as text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "history/history_loader.h"
#include "history/text_export.h"
#include "platform/message_box.h"

namespace {

const std::string kSample = std::string(ORVANE_SOURCE_DIR) + "samples/Quarex_140401_18h30m00.phd";

// The constructor defines the tables before loading into them, so both benchmarks start with one
// finished load of the sample.
struct Loaded {
  LoadedHistory history;
  HistoryTables tables;
  Loaded() {
    DefineTables(tables);
    LoadHistoryFile(history, tables, kSample.c_str(), false);
  }
};

void LoadSamplePair(benchmark::State& run) {
  Loaded loaded;
  for (auto _ : run) {
    // The constructor has already loaded the same file, so even the first repetition measures a
    // load into filled buffers and tables.
    LoadHistoryFile(loaded.history, loaded.tables, kSample.c_str(), false);
    benchmark::DoNotOptimize(loaded.tables.sampleTable.RecordCount());
  }
  run.counters["samples"] = loaded.tables.sampleTable.RecordCount();
  run.counters["days"] = loaded.tables.energyTable.RecordCount();
}
BENCHMARK(LoadSamplePair)->Unit(benchmark::kMillisecond);

void ExportSamplePair(benchmark::State& run) {
  Loaded loaded;
  // The process id in the name keeps two runs at the same time out of each other's files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Every run after the first overwrites the files it wrote before.
  platform::SetMessageBoxFunction(
      [](const std::string&, const std::string&, platform::MessageButtons, platform::MessageIcon) {
        // Answers at once, so no repetition waits for a person.
        return platform::MessageAnswer::Yes;
      });
  ExportHooks hooks;
  // One chosen name, report.txt, yields two files, report_phd.txt and report_ped.txt, whose sizes
  // are added below.
  hooks.chooseSaveFile = [&folder](const std::string&, std::string* chosen) {
    *chosen = (folder / "report.txt").string();
    return true;
  };
  for (auto _ : run) ExportText(loaded.history, hooks);
  // Must come before the folder is removed, as file_size throws for a missing file. Repetitions
  // overwrite, so this is one export's size.
  run.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(folder / "report_phd.txt") +
                          std::filesystem::file_size(folder / "report_ped.txt"));
  std::filesystem::remove_all(folder);
  // The function was set outside this benchmark's scope and would otherwise keep answering Yes
  // after it.
  platform::SetMessageBoxFunction(nullptr);
}
BENCHMARK(ExportSamplePair)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
