// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/download_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

// Turns block counts and elapsed time into progress text and shows it in one of two ways: a single
// terminal line rewritten in place, or a plain line per tenth of the phase. Begin has to precede a
// phase's Advance calls, since it takes the start time behind the time left and resets the tenths.
// End closes the terminal line and does nothing when none is open.
std::string ProgressText(const PhaseProgress& progress, double elapsedSeconds) {
  const int percent = progress.blocks > 0 ? progress.blocksDone * 100 / progress.blocks : 100;
  std::string text = std::string(progress.records) + ": " + std::to_string(progress.blocksDone) +
                     " of " + std::to_string(progress.blocks) + " blocks, " +
                     std::to_string(percent) + " %";
  if (progress.blocksDone > 0 && progress.blocks > 0) {
    // Assumes the remaining blocks take as long as those done: 512 of 2044 blocks in 60 s leave 60
    // * 1532 / 512, about 180 s, shown as 3:00.
    const double left =
        elapsedSeconds * (progress.blocks - progress.blocksDone) / progress.blocksDone;
    const long seconds = std::lround(left);
    char time[32];
    std::snprintf(time, sizeof time, ", %ld:%02ld left", seconds / 60, seconds % 60);
    text += time;
  }
  return text;
}

DownloadProgressLine::DownloadProgressLine(std::ostream& out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {}

void DownloadProgressLine::Begin(const PhaseProgress& progress) {
  phaseStart_ = clock_();
  tenthsShown_ = 0;
  if (terminal_) Rewrite(ProgressText(progress, 0));
}

void DownloadProgressLine::Advance(const PhaseProgress& progress) {
  const std::string text = ProgressText(progress, clock_() - phaseStart_);
  if (terminal_) {
    Rewrite(text);
    return;
  }
  const int tenths = progress.blocks > 0 ? progress.blocksDone * 10 / progress.blocks : 10;
  // Integer division makes a tenth count only once it is full: of 2044 blocks, the 204th still
  // gives 0 and the 205th gives 1 and prints.
  if (tenths <= tenthsShown_) return;
  tenthsShown_ = tenths;
  out_ << text << "\n" << std::flush;
}

void DownloadProgressLine::End() {
  if (shownLength_ == 0) return;
  out_ << "\n" << std::flush;
  shownLength_ = 0;
}

// The line is written over from its start; spaces cover what a longer line before left.
void DownloadProgressLine::Rewrite(const std::string& text) {
  out_ << "\r" << text;
  if (text.size() < shownLength_) out_ << std::string(shownLength_ - text.size(), ' ');
  out_ << std::flush;
  shownLength_ = std::max(shownLength_, text.size());
}
