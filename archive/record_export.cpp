// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/record_export.h"

#include <cmath>

#include "archive/history_archive.h"

namespace {

// Text handed to the sink at a time.
constexpr size_t kChunkSize = 1 << 16;

// decimals also serves as an index into the scale tables of PutFixed and AppendSampleRow, so it
// must stay between 0 and 2 unless both tables grow.
struct ExportColumn {
  const char* name;
  int offset;
  int decimals;
};

// The header and the rows both walk this table, so its order is the column order and the two
// cannot drift apart. Another column also needs room in AppendSampleRow's line buffer.
constexpr ExportColumn kSampleColumns[] = {
    {"temperature_C", kOffsetTemperature, 1}, {"string1_V", kOffsetString1Voltage, 1},
    {"string1_A", kOffsetString1Current, 2},  {"string2_V", kOffsetString2Voltage, 1},
    {"string2_A", kOffsetString2Current, 2},  {"grid_L1_V", kOffsetGrid1Voltage, 1},
    {"grid_L1_A", kOffsetGrid1Current, 2},    {"grid_L2_V", kOffsetGrid2Voltage, 1},
    {"grid_L2_A", kOffsetGrid2Current, 2},    {"grid_L3_V", kOffsetGrid3Voltage, 1},
    {"grid_L3_A", kOffsetGrid3Current, 2},    {"power_W", kOffsetPower, 0},
};

// Writes value with at least minimumDigits digits at to; returns the end.
char* PutDigits(char* to, long value, int minimumDigits) {
  char digits[24];
  int count = 0;
  // Digits come out last first and are turned round below. 7 with a minimum of 2 gives "07", and 0
  // with a minimum of 1 still gives "0". The value must not be negative.
  while (value > 0 || count < minimumDigits) {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  while (count > 0) *to++ = digits[--count];
  return to;
}

// value / 10^decimals with exactly that many decimals.
char* PutFixed(char* to, long value, int decimals) {
  static constexpr long kScales[] = {1, 10, 100};
  // The sign is written apart because the whole part may be zero and would lose it: -5 with one
  // decimal becomes '-', 0 and 5, so "-0.5".
  if (value < 0) *to++ = '-';
  const long magnitude = std::labs(value);
  to = PutDigits(to, magnitude / kScales[decimals], 1);
  if (decimals == 0) return to;
  *to++ = '.';
  // The remainder is padded to the full count of decimals: 1205 with two gives "12.05", where
  // unpadded digits would give "12.5".
  return PutDigits(to, magnitude % kScales[decimals], decimals);
}

// "YYYY-MM-DD" of the BCD date bytes of a record.
char* PutDate(char* to, const uint8_t* bytes) {
  to = PutDigits(to, 2000 + DecodeBcd(bytes[0]), 4);
  *to++ = '-';
  to = PutDigits(to, DecodeBcd(bytes[1]), 2);
  *to++ = '-';
  return PutDigits(to, DecodeBcd(bytes[2]), 2);
}

// Hands the text to the sink once it is a chunk long, or when flush is asked for.
bool Pass(std::string& text, const TextSink& sink, bool flush) {
  // True here means only that nothing failed, as the text may still be waiting for a later call.
  if (text.size() < kChunkSize && !flush) return true;
  const bool written = sink(text);
  text.clear();
  return written;
}

// The visitor returns what the sink answered, so a failed write asks the walk to stop.
template <typename Record, typename Visit>
ExportResult Export(std::string header, const Visit& forEach,
                    void (*appendRow)(const Record&, char, std::string&), char separator,
                    const TextSink& sink) {
  std::string text = std::move(header);
  // The size is checked after a row is added, so the text can pass the chunk size by a row.
  text.reserve(kChunkSize + 256);
  bool written = true;
  const bool read = forEach([&](const Record& record) {
    appendRow(record, separator, text);
    written = Pass(text, sink, false);
    return written;
  });
  if (!read) return ExportResult::DatabaseFailed;
  // After a failed write the sink is not called again. With no records, this flush still delivers
  // the header.
  return written && Pass(text, sink, true) ? ExportResult::Done : ExportResult::OutputFailed;
}

}  // namespace

std::string SampleExportHeader(char separator) {
  std::string header = "time";
  // The name is made a string first, since a char plus a const char* would only move the pointer.
  for (const ExportColumn& column : kSampleColumns) header += separator + std::string(column.name);
  return header + "\r\n";
}

std::string EnergyExportHeader(char separator) {
  return std::string("date") + separator + "energy_kWh\r\n";
}

void AppendSampleRow(const DataSampleRecord& record, char separator, std::string& out) {
  static constexpr double kTenths[] = {1, 10, 100};
  char line[160];  // a row is at most 19 + 12 * 8 + 2 characters
  const uint8_t* b = record.bytes;
  char* to = PutDate(line, b);
  for (int k = 3; k < 6; ++k) {
    *to++ = k == 3 ? 'T' : ':';
    to = PutDigits(to, DecodeBcd(b[k]), 2);
  }
  for (const ExportColumn& column : kSampleColumns) {
    *to++ = separator;
    // Scaling a fraction can land just below the whole number meant, so it is rounded, not cut
    // off.
    to = PutFixed(to, std::lround(SampleValue(record, column.offset) * kTenths[column.decimals]),
                  column.decimals);
  }
  *to++ = '\r';
  *to++ = '\n';
  out.append(line, to);
}

void AppendEnergyRow(const EnergyRecord& record, char separator, std::string& out) {
  char line[32];
  char* to = PutDate(line, record.bytes);
  *to++ = separator;
  // The word already counts hundredths of a kWh: 1234 becomes "12.34".
  to = PutFixed(to, RecordWord(record.bytes, 4), 2);
  *to++ = '\r';
  *to++ = '\n';
  out.append(line, to);
}

ExportResult ExportSamples(HistoryArchive& archive, const std::string& inverter, ClockDay from,
                           ClockDay to, char separator, const TextSink& sink) {
  auto forEach = [&](const std::function<bool(const DataSampleRecord&)>& visit) {
    // The last day is included up to its last second: from 1 to 1 asks for 86400 to 172799.
    return archive.ForEachSample(inverter, from * kSecondsPerDay, (to + 1) * kSecondsPerDay - 1,
                                 visit);
  };
  return Export<DataSampleRecord>(SampleExportHeader(separator), forEach, AppendSampleRow,
                                  separator, sink);
}

ExportResult ExportEnergy(HistoryArchive& archive, const std::string& inverter, ClockDay from,
                          ClockDay to, char separator, const TextSink& sink) {
  auto forEach = [&](const std::function<bool(const EnergyRecord&)>& visit) {
    return archive.ForEachEnergyRecord(inverter, from, to, visit);
  };
  return Export<EnergyRecord>(EnergyExportHeader(separator), forEach, AppendEnergyRow, separator,
                              sink);
}
