// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

constexpr int kChannels = 8;

// What the window shows of a loaded history, kept across loads: the sample chart's shown range
// and read-out cursor (rows of sampleTable), the channels' quantities, the tool bar and
// both displays' settings. One per window.
struct ViewState {
  int32_t cursorIndex = 0;
  int32_t firstShownIndex = 0;
  int32_t lastShownIndex = 0;
  int32_t channelQuantity[kChannels] = {-1, -1, -1, -1, -1, -1, -1, -1};  // -1: none chosen yet
  bool toolbarShown = false;
  bool allSamplesMode = true;
  uint8_t energyView = 0;  // 0 Day, 1 Month, 2 Year, 3 Total
  uint16_t energyMonth = 0;
  uint16_t energyYear = 0;
};
