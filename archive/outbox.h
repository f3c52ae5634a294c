// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/archive_records.h"
#include "archive/clock_time.h"
#include "history/history_records.h"

// The outbox: every import and forget that changes what the archive shows advances the archive's
// change counter once and marks each sample and energy day it changed with the counter's value.
// Per sink and inverter the archive keeps the value the sink last acknowledged, so a sink that
// was down gets everything that changed meanwhile, and one that took it gets nothing twice.

// What waits for a sink of one inverter.
enum class SinkWaits {
  Everything,        // the sink never acknowledged anything of the inverter: all it holds
  ChangesSinceMark,  // what changed after the sink's mark: records to send, instants to delete
  Nothing,
};
// changedSinceMark counts the samples and days marked after the sink's mark.
SinkWaits WhatWaits(std::optional<qint64> acknowledged, int64_t changedSinceMark);

// The energy days whose shown record an import or forget changed: those added, those showing
// another record and those removed (before holds the days as they were, shown as they are).
std::vector<ClockDay> ChangedEnergyDays(const std::unordered_map<ClockDay, StoredEnergy>& before,
                                        const std::unordered_map<ClockDay, EnergyVersion>& shown);

// What a read of the outbox reads besides the counts: the records themselves, or only the state
// (the newest sample and day and the lifetime energy) that an MQTT broker is sent.
enum class OutboxRead { Records, StateOnly };

// What a sink is to be sent of one inverter: the records that changed since it last
// acknowledged, the instants taken back since, and the inverter's state now.
struct RecordChanges {
  std::vector<DataSampleRecord> samples;
  std::vector<EnergyRecord> energyDays;
  std::vector<ClockSeconds> removedSamples;
  std::vector<ClockDay> removedDays;
  // The newest sample and energy day, and the sum of every energy day in hundredths of a kWh;
  // empty when the archive holds none, so that nothing unknown is sent as 0.
  std::optional<DataSampleRecord> newestSample;
  std::optional<EnergyRecord> newestDay;
  std::optional<int64_t> lifetimeHundredthsKWh;
};

// What waits for one sink of one inverter.
struct WaitingRecords {
  SinkWaits waits = SinkWaits::Nothing;
  // The change counter as read before the records: acknowledging them acknowledges up to it.
  qint64 upTo = 0;
  int64_t count = 0;  // samples and days to send and to delete
  // The records and instants with OutboxRead::Records; the state always.
  RecordChanges records;
  // Of the sink's mark: when it acknowledged (the computer's local time) and the lifetime
  // energy it was last sent.
  std::optional<ClockSeconds> acknowledgedAt;
  std::optional<int64_t> publishedLifetimeHundredthsKWh;
};
