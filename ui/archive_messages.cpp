// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_messages.h"

#include <algorithm>
#include <array>

// Builds the texts shown about an archive, from plain strings and without state.
// ArchiveErrorReason takes an error's first line, trims it, cuts at most one entry of the driver
// table from its end and then strips the full stops.
std::string NoArchiveYetText(const std::string& archive) {
  return "No archive yet at " + archive + ": downloads and orvane-archive import fill it.";
}

const char* const kArchiveDayChoiceText =
    "Choosing a day shows its samples for the length chosen beside the calendar, and every "
    "energy day.";

namespace {

// The texts the SQLite and PostgreSQL drivers of Qt put after the database's own message.
constexpr std::array<const char*, 20> kDriverTexts = {
    "Unable to fetch row",
    "No query",
    "Unable to execute statement",
    "Unable to execute multiple statements at a time",
    "Unable to reset statement",
    "Unable to bind parameters",
    "Parameter count mismatch",
    "Error opening database",
    "Error closing database",
    "Unable to begin transaction",
    "Unable to commit transaction",
    "Unable to rollback transaction",
    "QPSQL: Unable to connect",
    "QPSQL: Could not begin transaction",
    "QPSQL: Could not commit transaction",
    "QPSQL: Could not rollback transaction",
    "QPSQL: Unable to create query",
    "QPSQL: Unable to prepare statement",
    "QPSQL: Unable to subscribe",
    "QPSQL: Unable to unsubscribe",
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsSpace);
  // For blank text first is the end and last the beginning, so the test below gives an empty
  // string instead of a reversed range.
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

std::string ArchiveErrorReason(const std::string& error) {
  // Without a line feed find gives npos, and substr keeps the whole error.
  std::string reason = Trimmed(error.substr(0, error.find('\n')));
  for (const char* driverText : kDriverTexts) {
    const std::string tail = std::string(" ") + driverText;
    // The tail counts its leading space, so an error that is only a driver text stays whole: "No
    // query" has 8 characters, its tail 9.
    if (reason.size() > tail.size() && reason.ends_with(tail)) {
      reason = Trimmed(reason.substr(0, reason.size() - tail.size()));
      break;
    }
  }
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}
