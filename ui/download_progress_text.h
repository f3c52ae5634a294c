// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The texts a download shows in the window: its progress dialog's lines and the status bar's
// account of a complete download.

// Blocks read before the time left is told: the first exchanges alone give no steady pace.
constexpr int kPaceBlocks = 5;

// "1 of 2: data samples".
std::string PhaseText(int phase, int phases, const std::string& records);

// "143 of 2044 blocks (7 %)", then ", about 2 min left" once kPaceBlocks blocks have been read in
// elapsedSeconds.
std::string BlocksText(int done, int all, double elapsedSeconds);

// "Downloaded 1022 data samples and 730 energy records".
std::string DownloadedText(int samples, int energyRecords);
