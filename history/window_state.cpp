/*
 * Zeroes the shared window state, then sets its nonzero start values.
 */
#include "history/window_state.h"

#include <cstring>

void ResetWindowState(MainWindowState& state) {
  std::memset(&state, 0, sizeof state);
  state.allSamplesMode = true;
  for (int32_t& quantity : state.channelQuantity) quantity = -1;
}
