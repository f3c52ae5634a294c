// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "download/new_records_plan.h"
#include "history/date_time.h"

// How the records of a history area follow one another as a download reads them. Pure: no link,
// no files.
//
// The controller writes each record into the slot after the one before, so read from the start
// entry on, every data sample is later than the one before it and every energy record a later
// day. A record read that breaks this order may have come from another request's reply.

// The time a record of the ring's area names: a data sample's date and time, an energy record's
// day. Nothing when it names none of the calendar's (an empty slot, a sample out of range, a
// byte that is no packed decimal, 31 April).
std::optional<DateTime> RecordTime(const HistoryRing& ring, const uint8_t* record);

// Whether record follows before (null for the first of a stretch) in the ring's order: it names
// a real calendar time, later than the one before it when that names one.
bool FollowsInOrder(const HistoryRing& ring, const uint8_t* record, const uint8_t* before);
