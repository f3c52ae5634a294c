// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/download_progress_text.h"

#include <algorithm>
#include <cmath>

namespace {

// "about 40 s left" below a minute and a half (never "0 s"), else "about 3 min left".
std::string TimeLeftText(double seconds) {
  // The minute form starts high enough that "1 min" does not appear: 89 seconds reads "about 89 s
  // left", while 90 gives 1.5 minutes, which lround takes up to "about 2 min left".
  constexpr double kMinutesFrom = 90;
  if (seconds < kMinutesFrom)
    return "about " + std::to_string(std::max(1L, std::lround(seconds))) + " s left";
  return "about " + std::to_string(static_cast<int>(std::lround(seconds / 60))) + " min left";
}

}  // namespace

std::string PhaseText(int phase, int phases, const std::string& records) {
  return std::to_string(phase) + " of " + std::to_string(phases) + ": " + records;
}

std::string BlocksText(int done, int all, double elapsedSeconds) {
  // The 64-bit 100LL keeps the product from overflowing int. The division truncates, so 2043 of
  // 2044 shows 99 % and 100 % waits for the last block; with no blocks at all it is 100.
  const int percent = all > 0 ? static_cast<int>(100LL * done / all) : 100;
  std::string text = std::to_string(done) + " of " + std::to_string(all) + " blocks (" +
                     std::to_string(percent) + " %)";
  // The pace so far is applied to the blocks left: 5 of 50 blocks in 10 seconds makes 2 seconds
  // each, 90 for the other 45. The kPaceBlocks test also keeps done from being a zero divisor.
  if (done >= kPaceBlocks && done < all)
    text += ", " + TimeLeftText(elapsedSeconds / done * (all - done));
  return text;
}

std::string DownloadedText(int samples, int energyRecords) {
  return "Downloaded " + std::to_string(samples) + " data samples and " +
         std::to_string(energyRecords) + " energy records";
}
