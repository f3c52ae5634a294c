// SPDX-License-Identifier: GPL-3.0-or-later
#include "health/health_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "health/check_support.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::Day;
using health_testing::ParsedByPython;

// Builds health findings by hand and compares their text lines, JSON and one-line summary with
// fixed strings. It then checks the two ways of telling which findings are still news: one list of
// findings against an earlier one, and findings against days already reported. Last, it reads the
// names of the kinds back. The three findings made here feed the text and the JSON test: a whole
// month, a stretch of days for string 2, and one day for phase 3 whose text holds a tab, a
// backslash, a non-ASCII dash and a newline, so that escaping shows in one form and not in the
// other.
std::vector<HealthFinding> SomeFindings() {
  HealthFinding month =
      DayFinding(HealthKind::Output, Day(2014, 3, 1), Day(2014, 3, 31), "A weak \"month\".");
  month.wholeMonths = true;
  HealthFinding string = DayFinding(HealthKind::String, Day(2014, 3, 24), Day(2014, 3, 26),
                                    "String 2 carried no current.");
  string.string = 2;
  HealthFinding phase =
      DayFinding(HealthKind::Grid, Day(2014, 3, 25), Day(2014, 3, 25), "L3\tat 260 V\\–\n");
  phase.phase = 3;
  return {month, string, phase};
}

TEST(HealthFormat, TextLinesNameTheStretchOnceWhenItIsOneDayOrMonth) {
  // Plain text is written unescaped, so the third finding's own newline stays and the line's end
  // adds a second one.
  EXPECT_EQ(FindingsText(SomeFindings()),
            "2014-03 output: A weak \"month\".\n"
            "2014-03-24 to 2014-03-26 string: String 2 carried no current.\n"
            "2014-03-25 grid: L3\tat 260 V\\–\n\n");
  // Moving the last day to 30 April makes the two month names differ, so both are written.
  // FindingLine ends without the newline that FindingsText puts after a finding.
  HealthFinding months = SomeFindings()[0];
  months.lastDay = Day(2014, 4, 30);
  EXPECT_EQ(FindingLine(months), "2014-03 to 2014-04 output: A weak \"month\".");
  EXPECT_EQ(FindingsText({}), "");
}

TEST(HealthFormat, JsonStringsEscapeQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Newline, return, tab, backspace and form feed have short escapes; other control characters
  // take four hex digits. The NUL is appended as a std::string of length one because a plain
  // literal would end at it. UTF-8 text and the slash pass through as they are.
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a \"b\" \\ c", "\"a \\\"b\\\" \\\\ c\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
      {"207–253 V at 70 °C /", "\"207–253 V at 70 °C /\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(HealthFormat, JsonIsAnArrayOfFindingsThatParses) {
  // With no findings the result is still a valid array, not empty text, so a reader can parse it
  // without a special case.
  EXPECT_EQ(FindingsJson({}), "[]\n");
  EXPECT_EQ(ParsedByPython(FindingsJson({})), "[]\n");
  // ParsedByPython sorts the keys, so this comparison leaves the order in which FindingsJson
  // writes them open. The month has neither a "string" nor a "phase" key, as both fields are zero
  // there. If python3 fails, the helper returns a message that cannot equal the expected text.
  EXPECT_EQ(ParsedByPython(FindingsJson(SomeFindings())),
            "[{\"from\": \"2014-03\", \"kind\": \"output\", \"text\": \"A weak \\\"month\\\".\", "
            "\"to\": \"2014-03\"}, "
            "{\"from\": \"2014-03-24\", \"kind\": \"string\", \"string\": 2, \"text\": \"String 2 "
            "carried no current.\", \"to\": \"2014-03-26\"}, "
            "{\"from\": \"2014-03-25\", \"kind\": \"grid\", \"phase\": 3, \"text\": \"L3\\tat 260 "
            "V\\\\–\\n\", \"to\": \"2014-03-25\"}]\n");
}

TEST(HealthFormat, TheSummaryNamesTheFirstFindingWithoutItsDetails) {
  // Kind and days are the same for all the texts, so a difference between summaries comes from the
  // wording alone.
  const auto finding = [](const char* text) {
    return DayFinding(HealthKind::String, Day(2014, 3, 25), Day(2014, 3, 25), text);
  };
  struct Case {
    const char* text;
    const char* summary;
  };
  // The summary must keep the dates that place a finding and drop what follows. The cut comes
  // before a clock range, "while", "though", a comma or a bracket. A colon ends the text before a
  // space but not inside a time: "18:30: download" is cut after 18:30. "from" with dates stays, as
  // in the second case, while "from 06:40" goes.
  const Case cases[] = {
      {"String 2 carried no current on 2014-03-25 from 06:40 to 18:10 while string 1 carried up "
       "to 6.7 A.",
       "1 finding: String 2 carried no current on 2014-03-25"},
      {"String 1 carried at most 0.02 A from 2014-03-24 to 2014-03-26 while string 2 carried up "
       "to 7.5 A.",
       "1 finding: String 1 carried at most 0.02 A from 2014-03-24 to 2014-03-26"},
      {"No download since 2014-04-01 18:30: download before 2014-04-15 or samples are lost.",
       "1 finding: No download since 2014-04-01 18:30"},
      {"Grid phase L3 was outside 207–253 V in 8 samples on 2014-03-25, reaching 260.0 V.",
       "1 finding: Grid phase L3 was outside 207–253 V in 8 samples on 2014-03-25"},
      {"No samples from 2014-03-24 to 2014-03-25 though their energy was recorded: the controller "
       "overwrote them before a download.",
       "1 finding: No samples from 2014-03-24 to 2014-03-25"},
      {"The controller's clock was at least 50 minutes ahead at the download of 2014-04-01 17:30 "
       "(its newest sample dated 2014-04-01 18:20).",
       "1 finding: The controller's clock was at least 50 minutes ahead at the download of "
       "2014-04-01 17:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindingsSummary({finding(c.text)}), c.summary) << c.text;
  // Two findings give the plural, and the ellipsis stands for the second one, whose text is not
  // quoted.
  EXPECT_EQ(FindingsSummary({finding(cases[0].text), finding(cases[2].text)}),
            "2 findings: String 2 carried no current on 2014-03-25, \u2026");
  EXPECT_EQ(FindingsSummary({}), "");
}

TEST(NewFindings, AreThoseOfNoKindStringAndPhaseToldOverTheirDays) {
  // The text is left empty because the comparison goes by kind, string, phase and days. String 0
  // means that the finding belongs to no string.
  const auto finding = [](HealthKind kind, int first, int last, int string = 0) {
    HealthFinding made = DayFinding(kind, Day(2014, 3, first), Day(2014, 3, last), "");
    made.string = string;
    return made;
  };
  // The earlier list holds string 2 on 24 and 25 March and the collector from 1 to 10 March.
  const std::vector<HealthFinding> before = {finding(HealthKind::String, 24, 25, 2),
                                             finding(HealthKind::Collector, 1, 10)};
  const std::vector<HealthFinding> after = {
      finding(HealthKind::String, 24, 26, 2),  // grew by a day: told before
      finding(HealthKind::String, 25, 25, 1),  // the other string: new
      finding(HealthKind::String, 27, 27, 2),  // a day later, apart: new
      finding(HealthKind::Grid, 25, 25),       // another kind: new
      finding(HealthKind::Collector, 1, 12),   // overdue for longer: told before
  };
  const std::vector<HealthFinding> found = NewFindings(before, after);
  // Three of the five remain, in the order of the later list. String 2 from 24 to 26 March shares
  // days with the earlier 24 to 25 and so counts as told, although 26 March was not in it.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].string, 1);
  EXPECT_EQ(found[1].firstDay, Day(2014, 3, 27));
  EXPECT_EQ(found[2].kind, HealthKind::Grid);
  // The earlier list is the first argument. Findings that have ended are not reported, and with
  // nothing earlier all of them are new.
  EXPECT_TRUE(NewFindings(after, {}).empty());
  EXPECT_EQ(NewFindings({}, after).size(), after.size());
}

// What the archive told after unattended downloads: a finding is untold when none of its days
// was told for its kind, string and phase; a month counts day by day.
TEST(UnreportedFindings, AreThoseWithNoDayReportedForTheirKindStringAndPhase) {
  const auto finding = [](HealthKind kind, int first, int last, int string = 0) {
    HealthFinding made = DayFinding(kind, Day(2014, 3, first), Day(2014, 3, last), "");
    made.string = string;
    return made;
  };
  HealthFinding march = DayFinding(HealthKind::Output, Day(2014, 3, 1), Day(2014, 3, 31), "");
  march.wholeMonths = true;
  // String 2 contributes two days and the grid one, which makes the three entries expected below.
  const std::vector<FindingDay> told =
      FindingDays({finding(HealthKind::String, 24, 25, 2), finding(HealthKind::Grid, 10, 10)});
  ASSERT_EQ(told.size(), 3u);
  // The entries follow the findings and, within them, the days, so the second is string 2 on its
  // last day. The third value is the phase, zero here.
  EXPECT_EQ(told[1], (FindingDay{HealthKind::String, 2, 0, Day(2014, 3, 25)}));
  EXPECT_EQ(FindingDays({march}).size(), 31u);

  // One told day is enough to silence a whole finding: string 2 from 25 to 27 March overlaps the
  // told 25th, and the grid finding from the 9th reaches the told 10th. March is untold because no
  // day was reported for output.
  const std::vector<HealthFinding> now = {
      finding(HealthKind::String, 25, 27, 2),    // went on: told
      finding(HealthKind::String, 25, 25, 1),    // the other string: untold
      finding(HealthKind::String, 28, 28, 2),    // came back apart: untold
      finding(HealthKind::Grid, 9, 10),          // reaches a told day: told
      finding(HealthKind::Temperature, 10, 10),  // another kind on a told day: untold
      march,                                     // untold
  };
  const std::vector<HealthFinding> untold = UnreportedFindings(now, told);
  // The four that remain keep their order, so the positions below refer to the list above without
  // its two told entries.
  ASSERT_EQ(untold.size(), 4u);
  EXPECT_EQ(untold[0].string, 1);
  EXPECT_EQ(untold[1].firstDay, Day(2014, 3, 28));
  EXPECT_EQ(untold[2].kind, HealthKind::Temperature);
  EXPECT_EQ(untold[3].kind, HealthKind::Output);
  // Once a list's own days are recorded, the same list has nothing left to report.
  EXPECT_TRUE(UnreportedFindings(now, FindingDays(now)).empty());
}

TEST(HealthKinds, EachNameReadsBackAsItsKind) {
  for (const HealthKind kind : HealthKinds()) {
    // The variable starts at a real kind, so a lookup that returned true without storing its
    // result would fail for the other kinds.
    HealthKind read = HealthKind::Clock;
    ASSERT_TRUE(HealthKindNamed(HealthKindName(kind), &read)) << HealthKindName(kind);
    EXPECT_EQ(read, kind);
  }
  HealthKind read;
  // Names must match whole: "strings" is refused although it begins with the name of a kind. The
  // value of read is not looked at after a failed lookup.
  EXPECT_FALSE(HealthKindNamed("strings", &read));
  EXPECT_FALSE(HealthKindNamed("", &read));
}

}  // namespace
