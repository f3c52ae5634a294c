// SPDX-License-Identifier: GPL-3.0-or-later
// orvane-archive health over archives of the bundled pair with one fault put in, on both
// databases.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive_program.h"
#include "health/health_checks.h"
#include "health/health_format.h"
#include "tests/archive/archive_test_support.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::At;
using health_testing::SamplePair;
using health_testing::SetShown;
using testing_support::Backend;
using testing_support::ScratchDatabase;
using testing_support::TempFolder;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// A fault put into the pair, the time it is checked at, and the lines of its findings.
struct Fault {
  const char* name;
  std::function<void(SamplePair&)> put;
  const char* at;
  const char* lines;
  const char* pairName = "Quarex_140401_18h30m00";  // the download's stamp
};

std::vector<Fault> Faults() {
  return {
      {"a string without current for a day",
       [](SamplePair& pair) {
         pair.ChangeSamplesOn(2014, 3, 25,
                              [](uint8_t* bytes) { SetShown(bytes, kOffsetString2Current, 0); });
       },
       "2014-04-02",
       "2014-03-25 string: String 2 carried no current on 2014-03-25 from 06:40 to 18:10 while "
       "string 1 carried up to 6.7 A.\n"},
      {"a month at a third of itself",
       [](SamplePair& pair) { pair.ChangeEnergy(2014, 3, 0, [](double kWh) { return kWh / 3; }); },
       "2014-04-02",
       "2014-03 output: The energy of 2014-03 was 250.5 kWh, 8.1 kWh a day over 31 recorded days: "
       "30 % of the median March of other years (26.6 kWh a day).\n"},
      {"a zero day between good ones",
       [](SamplePair& pair) { pair.ChangeEnergy(2014, 3, 18, [](double) { return 0; }); },
       "2014-04-02",
       "2014-03-18 output: No energy on 2014-03-18 while 2014-03-17 and 2014-03-19 gave 49.8 and "
       "50.6 kWh: the inverter was off or tripped.\n"},
      {"a grid phase at 260 V",
       [](SamplePair& pair) {
         int changed = 0;
         pair.ChangeSamplesOn(2014, 3, 25, [&](uint8_t* bytes) {
           if (changed++ % 10 == 0) SetShown(bytes, kOffsetGrid3Voltage, 260);
         });
       },
       "2014-04-02",
       "2014-03-25 grid: Grid phase L3 was outside 207–253 V in 8 samples on 2014-03-25, "
       "reaching 260.0 V.\n"},
      {"an old download", [](SamplePair&) {}, "2014-04-10T12:00",
       "2014-04-01 to 2014-04-10 collector: No download since 2014-04-01 18:30: download before "
       "2014-04-15 or samples are lost.\n"},
      {"a day of lost samples", [](SamplePair& pair) { pair.RemoveSamplesOn(2014, 3, 24); },
       "2014-04-02",
       "2014-03-24 gap: No samples on 2014-03-24 though its energy was recorded: the controller "
       "overwrote them before a download.\n"},
      // Downloaded at 17:30 by the computer's clock, the pair held a sample of 18:20.
      {"a controller's clock ahead", [](SamplePair&) {}, "2014-04-02",
       "2014-04-01 clock: The controller's clock was at least 50 minutes ahead at the download of "
       "2014-04-01 17:30 (its newest sample dated 2014-04-01 18:20).\n",
       "Quarex_140401_17h30m00"},
  };
}

class HealthCommandTest : public testing::TestWithParam<Backend> {
 protected:
  // orvane-archive --database URL --inverter roof arguments...
  static Outcome Run(const ScratchDatabase& database, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--database", database.Url(), "--inverter", "roof"});
    std::ostringstream out, err;
    const int code = RunArchiveProgram(arguments, out, err);
    return {code, out.str(), err.str()};
  }
  // The pair, written under the name, imported into the database.
  static void Store(const ScratchDatabase& database, const SamplePair& pair,
                    const std::string& name = "Quarex_140401_18h30m00") {
    ASSERT_FALSE(database.Url().empty()) << database.Error();
    const TempFolder files;
    const Outcome imported = Run(database, {"import", pair.Write(files, name)});
    ASSERT_EQ(imported.code, kExitDone) << imported.err;
  }
};

TEST_P(HealthCommandTest, TheCleanPairTheDayAfterItsDownloadHasNone) {
  const ScratchDatabase database{GetParam()};
  Store(database, SamplePair());
  for (const char* format : {"text", "json"}) {
    const Outcome outcome = Run(database, {"health", "--at", "2014-04-02", "--format", format});
    EXPECT_EQ(outcome.code, kExitDone) << outcome.err;
    EXPECT_EQ(outcome.out, std::string(format) == "json" ? "[]\n" : "");
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_P(HealthCommandTest, EachFaultGivesExactlyItsFindings) {
  for (const Fault& fault : Faults()) {
    SCOPED_TRACE(fault.name);
    const ScratchDatabase database{GetParam()};
    SamplePair pair;
    fault.put(pair);
    Store(database, pair, fault.pairName);
    const Outcome outcome = Run(database, {"health", "--at", fault.at});
    EXPECT_EQ(outcome.code, kExitFindings) << outcome.err;
    EXPECT_EQ(outcome.out, fault.lines);
  }
}

TEST_P(HealthCommandTest, JsonParsesAndNamesTheStringOrPhase) {
  const ScratchDatabase database{GetParam()};
  SamplePair pair;
  pair.ChangeSamplesOn(2014, 3, 25, [](uint8_t* bytes) {
    SetShown(bytes, kOffsetString2Current, 0);
    SetShown(bytes, kOffsetGrid1Voltage, 200);
  });
  Store(database, pair);
  const Outcome outcome = Run(database, {"health", "--at", "2014-04-10", "--format", "json"});
  EXPECT_EQ(outcome.code, kExitFindings) << outcome.err;
  const std::string parsed = health_testing::ParsedByPython(outcome.out);
  for (const char* part :
       {"{\"from\": \"2014-03-25\", \"kind\": \"string\", \"string\": 2, \"text\": \"String 2 ",
        "{\"from\": \"2014-03-25\", \"kind\": \"grid\", \"phase\": 1, \"text\": \"Grid phase L1",
        "{\"from\": \"2014-04-01\", \"kind\": \"collector\", \"text\": \"No download since "}) {
    EXPECT_NE(parsed.find(part), std::string::npos) << part << "\n" << parsed;
  }
}

TEST_P(HealthCommandTest, WrongUsageAnUnknownInverterAndARefusedOutputOutrankFindings) {
  const ScratchDatabase database{GetParam()};
  Store(database, SamplePair());
  struct Case {
    std::vector<std::string> arguments;
    int code;
    const char* firstErrorLine;
  };
  const Case cases[] = {
      {{"health", "--days", "0"},
       kExitUsage,
       "orvane-archive: --days is a whole number of days, at least 1"},
      {{"health", "--days", "3x"},
       kExitUsage,
       "orvane-archive: --days is a whole number of days, at least 1"},
      {{"health", "--at", "2014-04-10T25:00"},
       kExitUsage,
       "orvane-archive: --at is written YYYY-MM-DD or YYYY-MM-DDTHH:MM"},
      {{"health", "--at", "2014-02-30"},
       kExitUsage,
       "orvane-archive: --at is written YYYY-MM-DD or YYYY-MM-DDTHH:MM"},
      {{"health", "--format", "csv"}, kExitUsage, "orvane-archive: --format is text or json"},
      {{"health", "now"}, kExitUsage, "orvane-archive: health takes no operands"},
      {{"--inverter", "attic", "health", "--at", "2014-04-10"},
       kExitUsage,
       "orvane-archive: the archive holds no inverter named \"attic\""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(database, c.arguments);
    EXPECT_EQ(outcome.code, c.code) << c.arguments.back();
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.firstErrorLine);
    EXPECT_EQ(outcome.out, "");
  }
  // A missing archive is made by no reading command: 3, as for the others.
  const Outcome missing = Run(database, {"--database", "sqlite:/nonexistent/archive.sqlite",
                                         "health", "--at", "2014-04-10"});
  EXPECT_EQ(missing.code, kExitDatabase);
  EXPECT_EQ(missing.err, "orvane-archive: no archive at /nonexistent/archive.sqlite\n");
  // Days later the download is overdue; more days checked find the same.
  EXPECT_EQ(Run(database, {"health", "--at", "2014-04-10", "--days", "400"}).code, kExitFindings);
  // An output that cannot be written is exit 2, findings or not.
  std::ostringstream refused;
  refused.setstate(std::ios::badbit);
  std::ostringstream err;
  EXPECT_EQ(RunArchiveProgram({"--database", database.Url(), "--inverter", "roof", "health", "--at",
                               "2014-04-10"},
                              refused, err),
            kExitFile);
  EXPECT_EQ(err.str(), "orvane-archive: cannot write to standard output\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, HealthCommandTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

}  // namespace
