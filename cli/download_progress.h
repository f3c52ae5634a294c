// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "download/download_host.h"

// "data samples: 512 of 2044 blocks, 25 %, 1:23 left": where a phase stands after elapsed
// seconds, with the time left as the blocks so far took it (none before the first block).
std::string ProgressText(const PhaseProgress& progress, double elapsedSeconds);

// The progress of a download on a stream. On a terminal it is one line, written anew after each
// block and ended with the phase; elsewhere (a log, the journal) a line each time a phase passes
// a tenth of its blocks.
class DownloadProgressLine {
 public:
  using Clock = std::function<double()>;  // seconds of a steady clock

  DownloadProgressLine(std::ostream& out, bool terminal, Clock clock);

  void Begin(const PhaseProgress& progress);
  void Advance(const PhaseProgress& progress);
  void End();

 private:
  void Rewrite(const std::string& text);

  std::ostream& out_;
  bool terminal_;
  Clock clock_;
  double phaseStart_ = 0;
  int tenthsShown_ = 0;
  size_t shownLength_ = 0;  // of the terminal's line; 0 while none is open
};
