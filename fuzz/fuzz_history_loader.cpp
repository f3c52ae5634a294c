// SPDX-License-Identifier: GPL-3.0-or-later
// Loads an arbitrary data-sample file and an arbitrary energy file (one input, split in two; see
// history_fuzz_input.h) and checks the load's invariants.

#include <cstddef>
#include <cstdint>

#include "fuzz/history_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HistoryFuzzLoad load;
  load.LoadAndCheck(SplitHistoryInput(data, size));
  return 0;
}
