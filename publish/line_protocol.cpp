// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/line_protocol.h"

namespace {

// Turns an inverter's update into request texts: line protocol for the records to store, DELETE
// statements for the instants to remove. WriteBatches passes samples and then energy days through
// Batches, whose line functions append a line or refuse the record. DeleteQueries must match the
// tag as the database holds it, so the name passes through LineProtocolTag, StoredTagValue and
// InfluxQlString in that order.
bool EscapedInTags(char c) { return c == ' ' || c == ',' || c == '='; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void AppendNumber(long long value, std::string& out) { out += std::to_string(value); }

// Goes on filling the last of the batches passed in, so energy days may share a request with
// samples. With 3 lines per batch, 4 samples and 3 days make batches of 3, 3 and 1.
template <typename Record>
std::vector<RecordBatch> Batches(const std::string& tag, const std::vector<Record>& records,
                                 bool (*appendLine)(const std::string&, const Record&,
                                                    LocalInstants&, std::string&),
                                 size_t linesPerBatch, std::vector<RecordBatch> batches) {
  LocalInstants instants;
  for (const Record& record : records) {
    if (batches.empty() || static_cast<size_t>(batches.back().records) >= linesPerBatch)
      batches.emplace_back();
    if (appendLine(tag, record, instants, batches.back().text)) ++batches.back().records;
  }
  // A batch opened for a record that was then refused can be left empty, and an empty request must
  // not be sent.
  if (!batches.empty() && batches.back().records == 0) batches.pop_back();
  return batches;
}

void AppendDelete(const char* measurement, const std::string& inverterLiteral, std::time_t instant,
                  std::string& statement) {
  statement += "DELETE FROM ";
  statement += measurement;
  statement += " WHERE inverter = " + inverterLiteral + " AND time = ";
  AppendNumber(instant, statement);
  // The suffix marks seconds; InfluxQL would read a bare integer as nanoseconds.
  statement += 's';
}

}  // namespace

std::string LineProtocolTag(const std::string& inverter) {
  std::string tag;
  tag.reserve(inverter.size() + 8);
  for (size_t k = 0; k < inverter.size(); ++k) {
    const char c = inverter[k];
    if (IsControl(static_cast<unsigned char>(c))) {
      tag += '_';
    } else if (c == '\\') {
      const bool last = k + 1 == inverter.size();
      // A backslash before a space comes out as three: two for itself, then the one that escapes
      // the space.
      tag += last || EscapedInTags(inverter[k + 1]) ? "\\\\" : "\\";
    } else {
      if (EscapedInTags(c)) tag += '\\';
      tag += c;
    }
  }
  return tag;
}

std::string StoredTagValue(const std::string& inverter) {
  const std::string tag = LineProtocolTag(inverter);
  std::string stored;
  for (size_t k = 0; k < tag.size(); ++k) {
    // Only the backslash directly before a space, ',' or '=' is dropped, so a doubled one stays
    // double: a name with one backslash before a space is stored with two.
    if (tag[k] == '\\' && k + 1 < tag.size() && EscapedInTags(tag[k + 1])) ++k;
    stored += tag[k];
  }
  return stored;
}

std::string InfluxQlString(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    // Unescaped, a quote in the name would end the literal early and change the statement.
    if (c == '\\' || c == '\'') literal += '\\';
    literal += c;
  }
  return literal + "'";
}

bool AppendSampleLine(const std::string& tag, const DataSampleRecord& record,
                      LocalInstants& instants, std::string& out) {
  ClockSeconds time = 0;
  // Tested before anything is appended, so a refused record leaves no half line in the batch.
  if (!SampleTime(record, &time)) return false;
  const SampleColumns columns(record);
  out += "samples,inverter=";
  out += tag;
  for (size_t k = 0; k < columns.Count(); ++k) {
    out += k == 0 ? ' ' : ',';
    out += columns.Name(k);
    out += '=';
    out += columns.Value(k);
  }
  out += ' ';
  AppendNumber(instants.Of(time), out);
  out += '\n';
  return true;
}

bool AppendEnergyLine(const std::string& tag, const EnergyRecord& record, LocalInstants& instants,
                      std::string& out) {
  ClockDay day = 0;
  if (!EnergyDay(record, &day)) return false;
  out += "energy_days,inverter=";
  out += tag;
  out += " energy_kWh=";
  out += EnergyValueText(record);
  out += ' ';
  // Day number times seconds per day is midnight on the local clock, which instants then turns
  // into a timestamp.
  AppendNumber(instants.Of(day * kSecondsPerDay), out);
  out += '\n';
  return true;
}

std::vector<RecordBatch> WriteBatches(const InverterUpdate& update, size_t linesPerBatch) {
  const std::string tag = LineProtocolTag(update.inverter);
  std::vector<RecordBatch> batches =
      Batches(tag, update.samples, AppendSampleLine, linesPerBatch, {});
  return Batches(tag, update.energyDays, AppendEnergyLine, linesPerBatch, std::move(batches));
}

std::vector<RecordBatch> DeleteQueries(const InverterUpdate& update, size_t statementsPerQuery) {
  const std::string inverter = InfluxQlString(StoredTagValue(update.inverter));
  std::vector<RecordBatch> queries;
  auto add = [&](const char* measurement, std::time_t instant) {
    // Opens a query when there is none or the last is full, else adds a separator: with 2
    // statements per query, 5 removals make queries of 2, 2 and 1.
    if (queries.empty() || static_cast<size_t>(queries.back().records) == statementsPerQuery) {
      queries.emplace_back();
    } else {
      queries.back().text += "; ";
    }
    AppendDelete(measurement, inverter, instant, queries.back().text);
    ++queries.back().records;
  };
  LocalInstants instants;
  for (ClockSeconds time : update.removedSamples) add("samples", instants.Of(time));
  for (ClockDay day : update.removedDays) add("energy_days", instants.Of(day * kSecondsPerDay));
  return queries;
}
