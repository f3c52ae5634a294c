// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "health/health_findings.h"

// A finding's first and last day as written: "2014-03-25", or "2014-03" for whole months.
std::string FindingFrom(const HealthFinding& finding);
std::string FindingTo(const HealthFinding& finding);

// "<from>[ to <to>] <kind>: <sentence>", " to <to>" only when to differs from from.
std::string FindingLine(const HealthFinding& finding);
// One line per finding, each ended by "\n"; nothing without findings.
std::string FindingsText(const std::vector<HealthFinding>& findings);

// The status bar's line of findings: "2 findings: String 2 carried no current on 2014-03-25, …",
// each sentence cut before its details (times, neighbours, reasons), the first one named and the
// rest counted; empty without findings.
std::string FindingsSummary(const std::vector<HealthFinding>& findings);

// A JSON array of objects "kind", "from", "to", "text" and "string" or "phase" where one is
// named, one object a line; "[]" without findings.
std::string FindingsJson(const std::vector<HealthFinding>& findings);

// The text as a JSON string, quotes included: '"' and '\' escaped, control characters as \n, \t
// and the like or \u00XX, everything else (UTF-8 included) as it is.
std::string JsonString(std::string_view text);
