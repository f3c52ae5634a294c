// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/watch_command.h"

#include <ostream>
#include <thread>

#include "archive/clock_time.h"
#include "cli/archive_program.h"
#include "cli/download_command.h"
#include "cli/watch_schedule.h"
#include "download/history_download.h"
#include "publish/archive_publisher.h"

namespace {

// How often a wait looks for a signal's request to stop.
constexpr std::chrono::milliseconds kStopLook{100};

CycleEnd CycleEndOf(DownloadEnd end) {
  if (InverterStoppedAnswering(end)) return CycleEnd::NotAnswering;
  switch (end) {
    case DownloadEnd::kComplete:
    case DownloadEnd::kNoRecords: return CycleEnd::Answered;
    case DownloadEnd::kAdapterInUse:
    case DownloadEnd::kAlreadyRunning: return CycleEnd::AdapterInUse;
    default: return CycleEnd::Failed;
  }
}

}  // namespace

int WatchArchive(CommandContext& context, const std::string& inverter, std::chrono::minutes every) {
  // Set up before the sinks, so a signal that arrives while they are being prepared is already
  // kept as a request and the loop below does not start.
  const StopOnSignals stopOnSignals;
  ArchivePublisher publisher;
  if (const int sinks = SinksOf(context, publisher, MqttSink::Lifetime::Resident);
      sinks != kExitDone) {
    return sinks;
  }
  context.publisher = &publisher;
  WatchSchedule schedule(every);
  while (!StopOnSignals::Requested()) {
    const auto started = std::chrono::steady_clock::now();
    // Holds unless the download sets it. An end left unset thus counts as an adapter in use, which
    // changes nothing in the schedule's view of the inverter.
    DownloadEnd end = DownloadEnd::kAlreadyRunning;
    const int code = DownloadIntoArchive(context, inverter, {true, true}, &end);
    // These two codes end the watch, while every other failure is left to the next cycle.
    if (code == kExitInstallation || code == kExitUsage) return code;
    if (StopOnSignals::Requested()) break;
    const WatchSchedule::Next next = schedule.After(CycleEndOf(end), LocalClockNow());
    if (!next.line.empty()) context.out << next.line << "\n";
    context.out.flush();
    // Counted from the start of the cycle: with 5 minutes between downloads, one that took 2
    // leaves a wait of 3, and one that took longer than 5 is followed by the next at once. The
    // steady clock keeps changes of the computer's time out of it.
    const auto due = started + next.wait;
    while (!StopOnSignals::Requested() && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(kStopLook);
    }
  }
  return kExitDone;
}
