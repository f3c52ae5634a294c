// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <optional>
#include <string>

#include "archive/clock_time.h"
#include "archive/history_archive.h"
#include "cli/archive_commands.h"

struct DownloadResult;
enum class DownloadEnd;

// "download: 1022 data samples, 730 energy records; retries 3, re-reads 2, time-outs 1, bytes
// received 104212, seconds 108.4" (re-reads: records read again because they did not follow the
// one before them)
std::string DownloadSummary(const DownloadResult& result);

// How often a download of new records reads the whole memory after all, so that every sample
// is still read by two or three downloads and the archive's majority of versions keeps its force.
constexpr ClockSeconds kFullDownloadEvery = 7 * kSecondsPerDay;

// Whether a download of new records is to read everything: the inverter has had no full
// download for kFullDownloadEvery (or the clock went back past the last one).
bool FullDownloadDue(const RememberedDownloads& remembered, ClockSeconds now);

// The days of samples that tell when the inverter is awake, and the margin around them.
constexpr int kWakingDays = 14;
constexpr int kWakingMarginSeconds = 30 * 60;

// Why a timer's download is not due now (the computer's local time), empty when it is: a
// download that did not end early was imported today ("already downloaded today at 09:31"), or
// now lies outside the inverter's waking hours, those of its samples with power above 0 over
// its last kWakingDays days with samples widened by kWakingMarginSeconds each side (none without
// that many days).
std::string NotDueReason(const RememberedDownloads& remembered,
                         const std::optional<TimesOfDay>& poweredTimes, ClockSeconds now);

// The download command: the window's download through libtolvex.so in the program folder into a
// new pair in the data folder, with its progress on err, its summary on out, SIGINT and SIGTERM
// as Cancel; then the import of whatever it wrote as the inverter's, and what the archive is to
// remember of it once every file is imported. With newRecords, only the records after those the
// archive holds, unless the memory does not continue the archive or a full download is due (told
// on err). The exit code of the worst of both: kExitDownload when the inverter could not be
// reached or the download ended early. A download that finds the adapter in use prints its
// message only, no summary, and exits with kExitDownload.
// What a download reads; whether the timer runs it (ifDue: a download that is not due,
// NotDueReason, does nothing and says why in one line, with kExitDone); whether watch runs it:
// then a full download that is due waits for the afternoon, no progress is shown, and an
// inverter that does not answer (or an adapter in use) prints nothing at all.
struct DownloadRequest {
  bool newRecords = false;
  bool watching = false;
  bool ifDue = false;
};
// end, where given, is how the download ended.
int DownloadIntoArchive(CommandContext& context, const std::string& inverter,
                        const DownloadRequest& request, DownloadEnd* end = nullptr);

// Whether a download that ended so found no inverter that answers (or no adapter).
bool InverterStoppedAnswering(DownloadEnd end);

// While one lives, SIGINT and SIGTERM ask the download to stop, as Cancel does in the window: the
// exchange under way ends at once. A second one changes nothing, so the import of what was
// written still runs; once the last one has gone, a signal ends the program at once, as it would
// have without it. One inside another shares its request.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  static bool Requested();

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};
