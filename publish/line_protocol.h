// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "publish/record_fields.h"
#include "publish/record_sink.h"

// InfluxDB's line protocol for the archive's records: measurement "samples" (tag "inverter",
// one float field per CSV column) and "energy_days" (tag "inverter", field "energy_kWh", at
// local midnight), timestamps in whole seconds (precision=s).

constexpr size_t kLinesPerBatch = 5000;
// DELETE statements sent in one query request.
constexpr size_t kStatementsPerQuery = 500;

// The inverter's name as a line protocol tag value: space, ',' and '=' escaped; a control
// character (which no line can carry) as '_'. A backslash is written as it is, except where it
// would escape what follows (at the end, or before a space, ',' or '='): there it is doubled.
std::string LineProtocolTag(const std::string& inverter);
// The tag value InfluxDB 1.x keeps of that text: it undoes only the escapes of space, ',' and
// '='. The same as the name unless the name holds a control character or one of those doubled
// backslashes.
std::string StoredTagValue(const std::string& inverter);
// text as an InfluxQL string literal: in single quotes, with '\' and '\'' escaped.
std::string InfluxQlString(const std::string& text);

// "samples,inverter=<tag> temperature_C=35.2,...,power_W=8250 <seconds>\n"; false, with nothing
// appended, for a record the window does not show.
bool AppendSampleLine(const std::string& tag, const DataSampleRecord& record,
                      LocalInstants& instants, std::string& out);
// "energy_days,inverter=<tag> energy_kWh=12.34 <local midnight>\n"; false likewise.
bool AppendEnergyLine(const std::string& tag, const EnergyRecord& record, LocalInstants& instants,
                      std::string& out);

// The text of one request and the count of records it carries.
struct RecordBatch {
  std::string text;
  int records = 0;
};
// The update's samples and energy days as batches of at most linesPerBatch lines.
std::vector<RecordBatch> WriteBatches(const InverterUpdate& update,
                                      size_t linesPerBatch = kLinesPerBatch);
// DELETE statements for the update's removed samples and days, at most statementsPerQuery in
// each query text (joined with ';'), one record each.
std::vector<RecordBatch> DeleteQueries(const InverterUpdate& update,
                                       size_t statementsPerQuery = kStatementsPerQuery);
