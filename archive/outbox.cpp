// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/outbox.h"

#include <algorithm>

// Pure decisions over values handed in, with no database access: whether a sink is owed records,
// and which energy days differ between two snapshots. A missing acknowledgement outranks the
// count, so even 0 changes then means everything.
SinkWaits WhatWaits(std::optional<qint64> acknowledged, int64_t changedSinceMark) {
  if (!acknowledged) return SinkWaits::Everything;
  return changedSinceMark > 0 ? SinkWaits::ChangesSinceMark : SinkWaits::Nothing;
}

std::vector<ClockDay> ChangedEnergyDays(const std::unordered_map<ClockDay, StoredEnergy>& before,
                                        const std::unordered_map<ClockDay, EnergyVersion>& shown) {
  std::vector<ClockDay> changed;
  for (const auto& [day, version] : shown) {
    const auto was = before.find(day);
    if (was == before.end() || was->second.record != version.record) changed.push_back(day);
  }
  // The loop above meets only days still shown, so removed days are found from the other side.
  for (const auto& [day, stored] : before) {
    if (shown.count(day) == 0) changed.push_back(day);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}
