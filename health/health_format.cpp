// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "health/check_support.h"

// Writes findings as text lines, as a one-line summary and as JSON. FindingFrom and FindingTo
// choose between a month and a date by wholeMonths, and both the lines and the JSON take their
// dates from them, so the two agree. The summary shortens the first finding's sentence by
// searching for fixed phrases, so it depends on how the checks word their texts.
std::string FindingFrom(const HealthFinding& finding) {
  return finding.wholeMonths ? MonthText(finding.firstDay) : DateText(finding.firstDay);
}

std::string FindingTo(const HealthFinding& finding) {
  return finding.wholeMonths ? MonthText(finding.lastDay) : DateText(finding.lastDay);
}

std::string FindingLine(const HealthFinding& finding) {
  const std::string from = FindingFrom(finding);
  const std::string to = FindingTo(finding);
  // Compares the written forms, not the day numbers: a finding of one whole month has different
  // first and last days but prints its month once.
  return from + (to == from ? "" : " to " + to) + " " + HealthKindName(finding.kind) + ": " +
         finding.text;
}

std::string FindingsText(const std::vector<HealthFinding>& findings) {
  std::string text;
  for (const HealthFinding& finding : findings) text += FindingLine(finding) + "\n";
  return text;
}

namespace {

// A finding's sentence up to the first of its details: a time of day after " from ", the other
// string's or the neighbours' " while ", a " though ", a ": " or ", " clause, a " (" remark.
std::string ShortSentence(const std::string& text) {
  size_t end = text.size();
  if (!text.empty() && text.back() == '.') --end;
  // The earliest match wins. A phrase that is absent gives npos, the largest size_t, so min leaves
  // the end as it was.
  for (const char* detail : {" while ", " though ", ": ", ", ", " ("}) {
    end = std::min(end, text.find(detail));
  }
  // Looks only before the cut found so far; npos also ends the loop.
  for (size_t from = text.find(" from "); from < end; from = text.find(" from ", from + 1)) {
    const size_t at = from + 6;
    // Two digits and a colon mark a time of day: " from 10:15" is cut, while " from 2014-03-25"
    // stays because its third character is a digit. The cast is needed because isdigit is
    // undefined for negative char values.
    if (at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
        std::isdigit(static_cast<unsigned char>(text[at + 1])) && text[at + 2] == ':') {
      end = from;
      break;
    }
  }
  return text.substr(0, end);
}

}  // namespace

// Names the first finding in the list, so the caller's order decides which one is shown.
std::string FindingsSummary(const std::vector<HealthFinding>& findings) {
  if (findings.empty()) return "";
  const size_t count = findings.size();
  return std::to_string(count) + (count == 1 ? " finding: " : " findings: ") +
         ShortSentence(findings.front().text) + (count == 1 ? "" : ", \u2026");
}

std::string FindingsJson(const std::vector<HealthFinding>& findings) {
  if (findings.empty()) return "[]\n";
  std::string json = "[\n";
  for (size_t k = 0; k < findings.size(); ++k) {
    const HealthFinding& finding = findings[k];
    json += "  {\"kind\": " + JsonString(HealthKindName(finding.kind)) +
            ", \"from\": " + JsonString(FindingFrom(finding)) +
            ", \"to\": " + JsonString(FindingTo(finding));
    // 0 means that no string or phase is named, so the key is left out instead of being written as
    // 0.
    if (finding.string > 0) json += ", \"string\": " + std::to_string(finding.string);
    if (finding.phase > 0) json += ", \"phase\": " + std::to_string(finding.phase);
    json += ", \"text\": " + JsonString(finding.text) + "}";
    // JSON allows no comma after the last element.
    json += k + 1 < findings.size() ? ",\n" : "\n";
  }
  return json + "]\n";
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\b': json += "\\b"; break;
      case '\f': json += "\\f"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        // Without the cast, UTF-8 bytes would be negative where char is signed and would be
        // escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}
