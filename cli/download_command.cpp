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
#include "download/history_download.h"
#include "download/windowless_host.h"
#include "shell/process_settings.h"
#include "shell/start_up.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void AskToStop(int signal) { stopSignal = signal; }

// While it lives, SIGINT and SIGTERM ask the download to stop, as Cancel does in the window: the
// exchange under way ends at once. A second one changes nothing, so the import of what was written
// still runs; once the download is over, a signal ends the program at once, as it would have
// without this.
class StopOnSignals {
 public:
  StopOnSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = AskToStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt_);
    sigaction(SIGTERM, &action, &previousTerminate_);
  }
  ~StopOnSignals() {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGTERM, &previousTerminate_, nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The download as orvane-archive runs it: progress on standard error, the messages the window
// would show as errors of the program, and a signal for Cancel.
class ProgramHost : public WindowlessHost {
 public:
  explicit ProgramHost(CommandContext& context)
      : context_(context), progress_(context.err, context.errorsToTerminal, SteadySeconds) {}

  void PhaseBegun(const PhaseProgress& progress) override {
    if (!noticeAtFirstPhase_.empty()) ShowNotice(std::exchange(noticeAtFirstPhase_, ""));
    progress_.Begin(progress);
  }
  void BlockRead(const PhaseProgress& progress) override { progress_.Advance(progress); }
  void PhaseEnded() override { progress_.End(); }
  bool CancelRequested() const override { return stopSignal != 0; }
  void ShowMessage(const std::string& text, const std::string&, platform::MessageIcon) override {
    Report(context_, kExitDownload, text);
  }
  void ShowNotice(const std::string& text) override { Report(context_, kExitDone, text); }
  // Shown once the download has reached the inverter's memory: a download that finds the adapter
  // in use says that alone.
  void ShowNoticeAtFirstPhase(std::string text) { noticeAtFirstPhase_ = std::move(text); }

 private:
  CommandContext& context_;
  DownloadProgressLine progress_;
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

int DownloadIntoArchive(CommandContext& context, const std::string& inverter, bool newRecords) {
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
  if (newRecords) {
    opened = OpenArchive(context, archive);
    RememberedDownloads known;
    if (opened == kExitDone && !archive.Remembered(inverter, &known)) {
      opened = Report(context, kExitDatabase, archive.LastError());
    }
    if (opened == kExitDone) remembered = known;
    fullDue = remembered && FullDownloadDue(*remembered, LocalClockNow());
    if (fullDue) remembered.reset();
  }
  DownloadResult result;
  // Run on this thread; the link stays with it until the import.
  DownloadSession session;
  {
    StopOnSignals stopOnSignals;
    ProgramHost host(context);
    if (fullDue) {
      host.ShowNoticeAtFirstPhase(
          "The inverter has had no full download for seven days: downloading all of it.");
    }
    result = remembered ? session.RunNewRecords(host, remembered->memory) : session.Run(host);
  }
  // The transport's reader thread has no part in the import.
  session.Link().Binding().UnloadUsbLibrary();
  // A download that found the adapter in use did not run: its message is all there is to say.
  if (result.end == DownloadEnd::kAdapterInUse) return kExitDownload;
  context.out << DownloadSummary(result) << "\n";
  const int code = ExitCodeOf(result.end);
  if (result.files.empty()) return std::max(code, opened);
  if (opened != kExitDone) return std::max(code, opened);
  if (!newRecords) {
    if (const int reached = OpenArchive(context, archive); reached != kExitDone) {
      return std::max(code, reached);
    }
  }
  const int imported = ImportFiles(context, archive, result.files, inverter);
  // Only a download whose records the archive now holds may be continued by the next one.
  if (imported != kExitDone) return std::max(code, imported);
  const bool wholeMemory =
      result.read == DownloadRead::kFull && result.end == DownloadEnd::kComplete;
  if (!archive.RememberDownload(
          inverter, result.dataSamplesRead, result.energyRead,
          wholeMemory ? std::optional<ClockSeconds>(LocalClockNow()) : std::nullopt)) {
    return std::max(code, Report(context, kExitDatabase, archive.LastError()));
  }
  return code;
}
