// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/download_command.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "archive/archive_location.h"
#include "archive/clock_time.h"
#include "archive/history_archive.h"
#include "cli/archive_program.h"
#include "cli/download_progress.h"
#include "cli/tell_findings.h"
#include "cli/watch_schedule.h"
#include "download/history_download.h"
#include "download/windowless_host.h"
#include "notify/desktop_notifier.h"
#include "shell/process_settings.h"
#include "shell/start_up.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;
int stopScopes = 0;  // StopOnSignals alive

void AskToStop(int signal) { stopSignal = signal; }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The download as orvane-archive runs it: progress on standard error, the messages the window
// would show as errors of the program, and a signal for Cancel.
// Watching, it shows no progress and holds its messages until the caller knows whether they are
// worth a line.
class ProgramHost : public WindowlessHost {
 public:
  ProgramHost(CommandContext& context, bool watching)
      : context_(context),
        progress_(context.err, context.errorsToTerminal, SteadySeconds),
        watching_(watching) {}

  void PhaseBegun(const PhaseProgress& progress) override {
    if (!noticeAtFirstPhase_.empty()) ShowNotice(std::exchange(noticeAtFirstPhase_, ""));
    if (!watching_) progress_.Begin(progress);
  }
  void BlockRead(const PhaseProgress& progress) override {
    if (!watching_) progress_.Advance(progress);
  }
  void PhaseEnded() override {
    if (!watching_) progress_.End();
  }
  bool CancelRequested() const override { return stopSignal != 0; }
  void ShowMessage(const std::string& text, const std::string&, platform::MessageIcon) override {
    Tell(text);
  }
  void ShowNotice(const std::string& text) override { Tell(text); }
  // Shown once the download has reached the inverter's memory: a download that finds the adapter
  // in use says that alone.
  void ShowNoticeAtFirstPhase(std::string text) { noticeAtFirstPhase_ = std::move(text); }
  // The messages held while watching, each as a line on err.
  void TellHeld() {
    for (const std::string& text : held_) Report(context_, kExitDone, text);
    held_.clear();
  }

 private:
  void Tell(const std::string& text) {
    if (watching_) {
      held_.push_back(text);
    } else {
      Report(context_, kExitDone, text);
    }
  }

  CommandContext& context_;
  DownloadProgressLine progress_;
  bool watching_;
  std::vector<std::string> held_;
  std::string noticeAtFirstPhase_;
};

int ExitCodeOf(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::kComplete:
    case DownloadEnd::kNoRecords: return kExitDone;
    case DownloadEnd::kNoFiles: return kExitFile;
    case DownloadEnd::kNoTransportLibrary: return kExitInstallation;
    case DownloadEnd::kAlreadyRunning:
    case DownloadEnd::kAdapterInUse:
    case DownloadEnd::kNoAdapterLock:
    case DownloadEnd::kLinkNotOpened:
    case DownloadEnd::kStartUpFailed:
    case DownloadEnd::kCommunicationError:
    case DownloadEnd::kWriteFailure:
    case DownloadEnd::kCancelled:
    case DownloadEnd::kWindowClosing: break;
  }
  return kExitDownload;
}

}  // namespace

StopOnSignals::StopOnSignals() {
  // One inside another (a download inside watch) shares the request made before it.
  if (stopScopes++ > 0) return;
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = AskToStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInterrupt_);
  sigaction(SIGTERM, &action, &previousTerminate_);
}

StopOnSignals::~StopOnSignals() {
  if (--stopScopes > 0) return;
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
}

bool StopOnSignals::Requested() { return stopSignal != 0; }

bool InverterStoppedAnswering(DownloadEnd end) {
  return end == DownloadEnd::kLinkNotOpened || end == DownloadEnd::kStartUpFailed ||
         end == DownloadEnd::kCommunicationError;
}

std::string DownloadSummary(const DownloadResult& result) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  return std::string(result.read == DownloadRead::kNewRecords ? "download of new records: "
                                                              : "download: ") +
         std::to_string(result.samples) + " data samples, " + std::to_string(result.energyRecords) +
         " energy records; retries " + std::to_string(result.retries) + ", re-reads " +
         std::to_string(result.rereads) + ", time-outs " + std::to_string(result.timeouts) +
         ", bytes received " + std::to_string(result.bytesReceived) + ", seconds " + seconds;
}

bool FullDownloadDue(const RememberedDownloads& remembered, ClockSeconds now) {
  // A clock set back makes the last one's age unknown.
  return !remembered.lastFullDownload || *remembered.lastFullDownload > now ||
         now - *remembered.lastFullDownload >= kFullDownloadEvery;
}

std::string NotDueReason(const RememberedDownloads& remembered,
                         const std::optional<TimesOfDay>& poweredTimes, ClockSeconds now) {
  auto hourMinute = [](ClockSeconds time) {
    char text[8];
    const int minutes = static_cast<int>(time % kSecondsPerDay / 60);
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return std::string(text);
  };
  if (remembered.lastCompleteDownload &&
      DayOfTime(*remembered.lastCompleteDownload) == DayOfTime(now)) {
    return "already downloaded today at " + hourMinute(*remembered.lastCompleteDownload);
  }
  if (!poweredTimes) return "";
  const int from = std::max(0, poweredTimes->first - kWakingMarginSeconds);
  const int to =
      std::min(static_cast<int>(kSecondsPerDay) - 1, poweredTimes->last + kWakingMarginSeconds);
  const int timeOfDay = static_cast<int>(now % kSecondsPerDay);
  if (timeOfDay >= from && timeOfDay <= to) return "";
  return "outside the inverter's waking hours, " + hourMinute(from) + " to " + hourMinute(to);
}

int DownloadIntoArchive(CommandContext& context, const std::string& inverter,
                        const DownloadRequest& request, DownloadEnd* end) {
  const bool newRecords = request.newRecords;
  const bool ifDue = request.ifDue;
  // A wrong URL is told before the download; a database that cannot be opened only after it,
  // since the controller's history is worth keeping on disk either way.
  ArchiveLocation location;
  if (const int located = LocateArchive(context, &location); located != kExitDone) {
    return located;
  }
  SettleFolders(Settings());
  HistoryArchive archive;
  // What the archive remembers, for a download of new records; a download that cannot know it
  // reads everything, and the import then tells why the archive failed.
  std::optional<RememberedDownloads> remembered;
  int opened = kExitDone;
  bool fullDue = false;
  if (newRecords || ifDue) {
    opened = OpenArchive(context, archive);
    RememberedDownloads known;
    if (opened == kExitDone && !archive.Remembered(inverter, &known)) {
      opened = Report(context, kExitDatabase, archive.LastError());
    }
    // An archive that cannot tell makes the download due: the import then tells why.
    std::optional<TimesOfDay> poweredTimes;
    if (ifDue && opened == kExitDone &&
        archive.PoweredTimesOfDay(inverter, kWakingDays, &poweredTimes)) {
      const std::string notDue = NotDueReason(known, poweredTimes, LocalClockNow());
      if (!notDue.empty()) return Report(context, kExitDone, "nothing to do: " + notDue);
    }
    if (opened == kExitDone && newRecords) remembered = known;
    fullDue = remembered && FullDownloadDue(*remembered, LocalClockNow());
    // Watching, the weekly full download waits for the afternoon, when the inverter answers.
    if (fullDue && request.watching && !AfternoonOf(LocalClockNow())) fullDue = false;
    if (fullDue) remembered.reset();
  }
  DownloadResult result;
  // Run on this thread; the link stays with it until the import.
  DownloadSession session;
  ProgramHost host(context, request.watching);
  {
    StopOnSignals stopOnSignals;
    if (fullDue) {
      host.ShowNoticeAtFirstPhase(
          "The inverter has had no full download for seven days: downloading all of it.");
    }
    result = remembered ? session.RunNewRecords(host, remembered->memory) : session.Run(host);
  }
  if (end != nullptr) *end = result.end;
  // The transport's reader thread has no part in the import.
  session.Link().Binding().UnloadUsbLibrary();
  // Unattended, nobody sees the output: what the checks newly find is told to the owner and the
  // broker's problem sensors follow them, also after a download that failed, as downloads that
  // stopped are one of the things the checks find.
  const bool unattended = ifDue || request.watching;
  auto tellOwner = [&] {
    if (!unattended || !archive.IsOpen()) return;
    if (result.files.empty()) PublishAfterImport(context, archive, inverter);
    DesktopNotifier desktop(Settings().ProgramFolder + "orvane-notify");
    TellNewFindings(context, archive, inverter, LocalClockNow(), desktop);
  };
  // A download that found the adapter in use did not run: the one that runs tells the owner.
  if (result.end == DownloadEnd::kAdapterInUse) {
    if (request.watching) return ExitCodeOf(result.end);
    host.TellHeld();
    return kExitDownload;
  }
  // Watching, an inverter that does not answer is watch's to tell.
  if (request.watching && InverterStoppedAnswering(result.end)) {
    tellOwner();
    return ExitCodeOf(result.end);
  }
  host.TellHeld();
  context.out << DownloadSummary(result) << "\n";
  const int code = ExitCodeOf(result.end);
  if (result.files.empty()) {
    tellOwner();
    return std::max(code, opened);
  }
  if (opened != kExitDone) return std::max(code, opened);
  if (!archive.IsOpen()) {
    if (const int reached = OpenArchive(context, archive); reached != kExitDone) {
      return std::max(code, reached);
    }
  }
  const int imported = ImportFiles(context, archive, result.files, inverter);
  if (archive.IsOpen()) PublishAfterImport(context, archive, inverter);
  tellOwner();
  // Only a download whose records the archive now holds may be continued by the next one.
  if (imported != kExitDone) return std::max(code, imported);
  const bool wholeMemory =
      result.read == DownloadRead::kFull && result.end == DownloadEnd::kComplete;
  const ClockSeconds now = LocalClockNow();
  if (!archive.RememberDownload(
          inverter, result.dataSamplesRead, result.energyRead,
          wholeMemory ? std::optional<ClockSeconds>(now) : std::nullopt,
          result.end == DownloadEnd::kComplete ? std::optional<ClockSeconds>(now) : std::nullopt)) {
    return std::max(code, Report(context, kExitDatabase, archive.LastError()));
  }
  return code;
}
