// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sim {

// The far side of the adapter's serial line: whatever the host writes reaches Receive, and the
// simulated adapter polls Transmit for the bytes the far side sends back.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  // Bytes the host sent, in order.
  virtual void Receive(const uint8_t* data, size_t count) = 0;
  // Moves up to maxCount bytes that the peer has ready into out; returns how many.
  virtual size_t Transmit(uint8_t* out, size_t maxCount) = 0;
};

// The peer the simulated adapter talks to when no test scenario chose one: a healthy simulated
// inverter with the generator's default history, taking 4 ms per reply. Null means a plain
// loopback. For runs of whole programs, variables change it: ORVANE_SIM_SAMPLES and
// ORVANE_SIM_ENERGY_DAYS the size of the history, ORVANE_SIM_REPLY_MS the time per reply, and
// ORVANE_SIM_NAK_FROM_BLOCK=N refuses every block read from the N-th on (counted from 1 over both
// areas), so the download ends early; ORVANE_SIM_FAULT names the faults of a hostile line (see
// sim/README.md).
std::unique_ptr<SerialPeer> MakeDefaultPeer();

}  // namespace sim
