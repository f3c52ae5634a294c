#include "health/health_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "health/check_support.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::Day;
using health_testing::ParsedByPython;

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
  EXPECT_EQ(FindingsText(SomeFindings()),
            "2014-03 output: A weak \"month\".\n"
            "2014-03-24 to 2014-03-26 string: String 2 carried no current.\n"
            "2014-03-25 grid: L3\tat 260 V\\–\n\n");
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
  EXPECT_EQ(FindingsJson({}), "[]\n");
  EXPECT_EQ(ParsedByPython(FindingsJson({})), "[]\n");
  EXPECT_EQ(ParsedByPython(FindingsJson(SomeFindings())),
            "[{\"from\": \"2014-03\", \"kind\": \"output\", \"text\": \"A weak \\\"month\\\".\", "
            "\"to\": \"2014-03\"}, "
            "{\"from\": \"2014-03-24\", \"kind\": \"string\", \"string\": 2, \"text\": \"String 2 "
            "carried no current.\", \"to\": \"2014-03-26\"}, "
            "{\"from\": \"2014-03-25\", \"kind\": \"grid\", \"phase\": 3, \"text\": \"L3\\tat 260 "
            "V\\\\–\\n\", \"to\": \"2014-03-25\"}]\n");
}

}  // namespace
