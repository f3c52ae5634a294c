// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sim {

// The far side of the adapter's serial line: whatever the host writes reaches Receive, and the
// simulated adapter takes the bytes the far side sends back from Transmit, looking again when
// NextBytesAt says more are due.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  // Bytes the host sent, in order.
  virtual void Receive(const uint8_t* data, size_t count) = 0;
  // Moves up to maxCount bytes that the peer has ready into out; returns how many.
  virtual size_t Transmit(uint8_t* out, size_t maxCount) = 0;
  // When Transmit next has bytes unless more are received first: at or before now while it has
  // some, the time a reply it holds back is due, time_point::max() when only Receive can give it
  // any. A waiting adapter sleeps until then instead of looking again and again.
  virtual std::chrono::steady_clock::time_point NextBytesAt() const = 0;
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
