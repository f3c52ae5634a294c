// SPDX-License-Identifier: GPL-3.0-or-later
// What an unattended download tells the owner of the health checks' findings, over archives of
// the bundled pair with faults put in, on both databases.
#include "cli/tell_findings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/history_archive.h"
#include "cli/archive_program.h"
#include "health/health_checks.h"
#include "notify/owner_notifier.h"
#include "tests/archive/archive_test_support.h"
#include "tests/health/health_test_support.h"

namespace {

using health_testing::SamplePair;
using health_testing::SetShown;
using testing_support::Backend;
using testing_support::ScratchDatabase;
using testing_support::TempFolder;

// Keeps what it is given to show, or refuses it with a reason.
class RecordingNotifier : public OwnerNotifier {
 public:
  Outcome Notify(const std::string& summary, const std::string& body,
                 std::string* reason) override {
    if (refusal != Outcome::Shown) {
      *reason = "the service refused";
      return refusal;
    }
    shown.emplace_back(summary, body);
    return Outcome::Shown;
  }
  Outcome refusal = Outcome::Shown;
  std::vector<std::pair<std::string, std::string>> shown;
};

// A string carrying no current on the day of March 2014.
void CutString(SamplePair& pair, int string, int day) {
  pair.ChangeSamplesOn(2014, 3, day, [string](uint8_t* bytes) {
    SetShown(bytes, string == 1 ? kOffsetString1Current : kOffsetString2Current, 0);
  });
}

class TellFindingsTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { ASSERT_FALSE(database.Url().empty()) << database.Error(); }

  // The pair imported as roof's, in place of the pair imported before.
  void Store(const SamplePair& pair) {
    const TempFolder files;
    std::ostringstream out, err;
    ASSERT_EQ(RunArchiveProgram({"--database", database.Url(), "--inverter", "roof", "import",
                                 pair.Write(files, "Quarex_140401_18h30m00")},
                                out, err),
              kExitDone)
        << err.str();
  }
  // One unattended download's telling, the day after the pair's download; its out and err.
  std::pair<std::string, std::string> Tell() {
    HistoryArchive archive;
    std::string error;
    EXPECT_TRUE(OpenArchiveAt(archive, database.Url(), &error)) << error;
    std::ostringstream out, err;
    CommandContext context{out, err, false, {}, {}};
    TellNewFindings(context, archive, "roof", SecondsOf(2014, 4, 2, 0, 0, 0), notifier);
    return {out.str(), err.str()};
  }

  ScratchDatabase database{GetParam()};
  RecordingNotifier notifier;
};

// Two runs over the same archive tell a finding once; one that goes on a day longer is the one
// told, another string's is new.
TEST_P(TellFindingsTest, AFindingIsToldOnceInOneNotification) {
  SamplePair pair;
  CutString(pair, 2, 25);
  Store(pair);
  const std::string line =
      "2014-03-25 string: String 2 carried no current on 2014-03-25 from 06:40 to 18:10 while "
      "string 1 carried up to 6.7 A.";
  EXPECT_EQ(Tell(), std::make_pair("new finding: " + line + "\n", std::string()));
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0], std::make_pair(std::string("orvane: 1 new finding for roof"), line));
  EXPECT_EQ(Tell(), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(notifier.shown.size(), 1u);

  SamplePair later;
  CutString(later, 2, 25);
  CutString(later, 2, 26);
  CutString(later, 1, 28);
  Store(later);
  const auto [out, err] = Tell();
  EXPECT_TRUE(out.starts_with("new finding: 2014-03-28 string: String 1 carried no current"))
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  ASSERT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(notifier.shown[1].first, "orvane: 1 new finding for roof");
}

// Without a notification the finding is still told in the journal, once, and the run goes on;
// a failed one is a line, a desktop that is not there none.
TEST_P(TellFindingsTest, ANotificationThatCannotBeShownLeavesTheJournalLine) {
  SamplePair pair;
  CutString(pair, 2, 25);
  pair.ChangeSamplesOn(2014, 3, 20,
                       [](uint8_t* bytes) { SetShown(bytes, kOffsetTemperature, 75); });
  Store(pair);
  notifier.refusal = OwnerNotifier::Outcome::Failed;
  const auto [out, err] = Tell();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_TRUE(out.starts_with("new finding: 2014-03-20 temperature: ")) << out;
  EXPECT_EQ(err, "orvane-archive: no desktop notification: the service refused\n");
  notifier.refusal = OwnerNotifier::Outcome::Shown;
  EXPECT_EQ(Tell().first, "");
  EXPECT_TRUE(notifier.shown.empty());

  SamplePair later;
  CutString(later, 1, 28);
  Store(later);
  notifier.refusal = OwnerNotifier::Outcome::NowhereToShow;
  const auto [laterOut, laterErr] = Tell();
  EXPECT_TRUE(laterOut.starts_with("new finding: 2014-03-28 string: ")) << laterOut;
  EXPECT_EQ(laterErr, "");
}

// The clean pair has nothing to tell, and nothing is remembered.
TEST_P(TellFindingsTest, TheCleanPairTellsNothing) {
  Store(SamplePair());
  EXPECT_EQ(Tell(), std::make_pair(std::string(), std::string()));
  EXPECT_TRUE(notifier.shown.empty());
  std::string reported;
  ASSERT_TRUE(testing_support::QueryArchiveDatabase(
      database.Url(), "SELECT COUNT(*) FROM reported_findings", &reported));
  EXPECT_EQ(reported, "0");
}

TEST(NewFindingsSummary, CountsTheFindingsOfTheInverter) {
  EXPECT_EQ(NewFindingsSummary(1, "roof"), "orvane: 1 new finding for roof");
  EXPECT_EQ(NewFindingsSummary(3, "South Roof"), "orvane: 3 new findings for South Roof");
}

INSTANTIATE_TEST_SUITE_P(Backends, TellFindingsTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         testing_support::BackendName);

}  // namespace
