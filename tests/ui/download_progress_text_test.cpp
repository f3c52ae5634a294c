// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/download_progress_text.h"

#include <gtest/gtest.h>

namespace {

// Pins the exact wording of the download's progress lines: the phase, the block count with its
// percentage and time left, and the closing account, each built from the numbers passed in.
TEST(DownloadProgressText, NamesThePhaseOfTwo) {
  EXPECT_EQ(PhaseText(1, 2, "data samples"), "1 of 2: data samples");
  EXPECT_EQ(PhaseText(2, 2, "energy records"), "2 of 2: energy records");
}

TEST(DownloadProgressText, CountsBlocksAndTellsTheTimeLeftOnceThePaceIsKnown) {
  struct Case {
    int done;
    int all;
    double seconds;
    const char* text;
  };
  // The time left is seconds x (all - done) / done: 10 x 1901 / 143 is about 133 s, shown as 2
  // min. The percentage drops its fraction, so 6.996 reads 6 and 729 of 730 blocks is not yet 100.
  const Case cases[] = {
      {0, 2044, 0, "0 of 2044 blocks (0 %)"},
      {4, 2044, 2, "4 of 2044 blocks (0 %)"},  // too few blocks for a pace
      {5, 2044, 2.5, "5 of 2044 blocks (0 %), about 17 min left"},
      {143, 2044, 10, "143 of 2044 blocks (6 %), about 2 min left"},
      {100, 2044, 4, "100 of 2044 blocks (4 %), about 78 s left"},
      {729, 730, 0.1, "729 of 730 blocks (99 %), about 1 s left"},
      {700, 730, 70, "700 of 730 blocks (95 %), about 3 s left"},
      {730, 730, 73, "730 of 730 blocks (100 %)"},
      {0, 0, 0, "0 of 0 blocks (100 %)"},  // an area that holds nothing
  };
  for (const Case& c : cases) EXPECT_EQ(BlocksText(c.done, c.all, c.seconds), c.text) << c.done;
}

TEST(DownloadProgressText, AccountsForACompleteDownload) {
  EXPECT_EQ(DownloadedText(1022, 730), "Downloaded 1022 data samples and 730 energy records");
}

}  // namespace
