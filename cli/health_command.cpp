// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/health_command.h"

#include <charconv>
#include <system_error>

#include "archive/archive_health.h"
#include "archive/history_archive.h"
#include "cli/archive_program.h"
#include "health/health_checks.h"
#include "health/health_format.h"

namespace {

// --days N: a whole number of days, at least 1; fallback without the option.
bool DaysOption(const CommandContext& context, int fallback, int* days) {
  if (!context.Given("--days")) {
    *days = fallback;
    return true;
  }
  const std::string text = context.Option("--days");
  // The parse stops at the first character that is no digit, so the comparison of end with the
  // text's end is what refuses "7x". Empty text and a number too large for an int come back as an
  // error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *days);
  return error == std::errc() && end == text.data() + text.size() && *days >= 1;
}

// --at DATE or DATETHH:MM on the controller's clock, a date alone its 00:00; the computer's
// local time now without the option.
bool AtOption(const CommandContext& context, ClockSeconds* at) {
  if (!context.Given("--at")) {
    *at = LocalClockNow();
    return true;
  }
  const std::string text = context.Option("--at");
  ClockDay day;
  if (!ParseDate(text.substr(0, 10), &day)) return false;
  *at = day * kSecondsPerDay;
  // A date alone is complete here and keeps the 00:00 just set; anything longer must match the
  // full form below.
  if (text.size() == 10) return true;
  const auto digits = [&text](size_t from, int below, int* value) {
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + from + 2, *value);
    return error == std::errc() && end == text.data() + from + 2 && *value < below;
  };
  int hour = 0, minute = 0;
  // The length is tested first, so the indexing and the digit reads after it stay within the text.
  // For 2024-05-01T09:30, 16 characters long, the hour is read at 11 and the minute at 14, which
  // adds 9 * 3600 + 30 * 60 = 34200 seconds to the day's start.
  if (text.size() != 16 || text[10] != 'T' || text[13] != ':' || !digits(11, 24, &hour) ||
      !digits(14, 60, &minute)) {
    return false;
  }
  *at += hour * 3600 + minute * 60;
  return true;
}

}  // namespace

int CheckHealth(CommandContext& context, const std::string& inverter) {
  // Operands and options are all checked before the archive is opened, so a usage error is told
  // even when the database cannot be reached.
  if (!context.operands.empty()) return UsageError(context, "health takes no operands");
  HealthOptions options;
  if (!DaysOption(context, kCheckedDays, &options.days)) {
    return UsageError(context, "--days is a whole number of days, at least 1");
  }
  ClockSeconds now;
  if (!AtOption(context, &now)) {
    return UsageError(context, "--at is written YYYY-MM-DD or YYYY-MM-DDTHH:MM");
  }
  const std::string format = context.Option("--format", "text");
  if (format != "text" && format != "json") return UsageError(context, "--format is text or json");

  HistoryArchive archive;
  // The two calls give their own exit codes, passed on unchanged. The archive has to be open
  // before the inverter can be looked up in it.
  if (const int opened = OpenArchive(context, archive); opened != kExitDone) return opened;
  if (const int known = KnownInverter(context, archive, inverter); known != kExitDone) {
    return known;
  }
  HealthInput input;
  // The same number of days goes into the reading here and, through options, into the checks, so
  // both work on one span.
  if (!ReadHealthInput(archive, inverter, options.days, DateTimeOfClock(now), &input)) {
    return Report(context, kExitDatabase, archive.LastError());
  }
  const std::vector<HealthFinding> findings = RunHealthChecks(input, options);
  context.out << (format == "json" ? FindingsJson(findings) : FindingsText(findings));
  // A refused output is told once the command ends, and outranks the findings.
  if (!context.out.flush()) return kExitFile;
  return findings.empty() ? kExitDone : kExitFindings;
}
