// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/clock_time.h"
#include "archive/outbox.h"
#include "health/health_findings.h"
#include "history/history_records.h"

// The health checks' findings of an inverter as they stand on a day (of the checks, as
// HealthFinding's): what a broker's problem sensors show.
struct InverterHealth {
  int today = 0;
  std::vector<HealthFinding> findings;
};

// What one inverter's records are to a sink (see RecordChanges), with the inverter's name as the
// archive holds it, and its health where the sink shows it.
struct InverterUpdate : RecordChanges {
  std::string inverter;
  std::optional<InverterHealth> health;
};

// What became of a Send: how many records the sink acknowledged and, when it did not take
// everything, why (its own words where it gives them) and how many still wait.
struct Delivery {
  int recordsSent = 0;
  int recordsWaiting = 0;
  std::string reason;  // empty when the sink took everything
  std::string note;    // a line worth telling even when it did, empty when none
  bool Complete() const { return reason.empty(); }
};

// A place records are published to.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The sink's URL without credentials, which every message names it by.
  virtual const std::string& Name() const = 0;
  virtual Delivery Send(const InverterUpdate& update) = 0;
};
