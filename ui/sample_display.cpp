// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sample_display.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "history/date_time.h"
#include "history/history_loader.h"

const std::array<Quantity, kQuantityCount>& Quantities() {
  static const std::array<Quantity, kQuantityCount> quantities = {{
      {"String Voltage 1", kOffsetString1Voltage, ChartAxis::Left, "V"},
      {"String Voltage 2", kOffsetString2Voltage, ChartAxis::Left, "V"},
      {"String Current 1", kOffsetString1Current, ChartAxis::Right, "A"},
      {"String Current 2", kOffsetString2Current, ChartAxis::Right, "A"},
      {"Grid Voltage L1", kOffsetGrid1Voltage, ChartAxis::Left, "V"},
      {"Grid Voltage L2", kOffsetGrid2Voltage, ChartAxis::Left, "V"},
      {"Grid Voltage L3", kOffsetGrid3Voltage, ChartAxis::Left, "V"},
      {"Grid Current L1", kOffsetGrid1Current, ChartAxis::Right, "A"},
      {"Grid Current L2", kOffsetGrid2Current, ChartAxis::Right, "A"},
      {"Grid Current L3", kOffsetGrid3Current, ChartAxis::Right, "A"},
      {"Power", kOffsetPower, ChartAxis::PowerScale, "W"},
      {"System Temperature", kOffsetTemperature, ChartAxis::TemperatureScale, "\u00B0C"},
  }};
  return quantities;
}

int QuantityOffset(int quantity) {
  // A channel with no quantity chosen holds -1, so the range check must come before the unchecked
  // array access.
  if (quantity < 0 || quantity >= kQuantityCount) return 0;
  return Quantities()[static_cast<size_t>(quantity)].offset;
}

std::vector<DayRun> BuildDayList(const DataTable& table) {
  std::vector<DayRun> runs;
  CalendarDate previous;
  for (int row = 0; row < table.RecordCount(); ++row) {
    const CalendarDate date = DecodeDate(table.FieldAt(row, kFieldDateTime));
    // Row 0 has no predecessor and so opens a run; that makes runs.back() valid below. Rows of the
    // 30th, 30th and 1st give "30" for rows 0 to 1 and "1" for row 2.
    const bool sameDay = row > 0 && date.day == previous.day && date.month == previous.month &&
                         date.year == previous.year;
    if (sameDay)
      runs.back().lastRow = row;
    else
      runs.push_back(DayRun{std::to_string(static_cast<unsigned>(date.day)), row, row});
    previous = date;
  }
  return runs;
}

namespace {

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Shortest(double value) {
  char text[32];
  // to_chars writes no terminating zero, so the string ends at result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Hexadecimal output shows the two BCD digits of a byte as they stand: 0x23 prints as 23.
std::string BcdTriple(const char* format, uint8_t a, uint8_t b, uint8_t c) {
  char text[16];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

ReadoutTexts FormatReadout(const DataSampleRecord& record) {
  const uint8_t* bytes = record.bytes;
  auto value = [&](int offset) { return OneDecimal(SampleValue(record, offset)); };
  ReadoutTexts texts;
  texts.date = BcdTriple("%02X/%02X/%02X", bytes[2], bytes[1], bytes[0]);
  texts.hour = BcdTriple("%02X:%02X:%02X", bytes[3], bytes[4], bytes[5]);
  texts.string1Volt = value(kOffsetString1Voltage);
  texts.string1Curr = value(kOffsetString1Current);
  texts.string2Volt = value(kOffsetString2Voltage);
  texts.string2Curr = value(kOffsetString2Current);
  texts.volt1Out = value(kOffsetGrid1Voltage);
  texts.curr1Out = value(kOffsetGrid1Current);
  texts.volt2Out = value(kOffsetGrid2Voltage);
  texts.curr2Out = value(kOffsetGrid2Current);
  texts.volt3Out = value(kOffsetGrid3Voltage);
  texts.curr3Out = value(kOffsetGrid3Current);
  // Power drops needless decimals: 1500 reads "1500", where OneDecimal would give "1500.0".
  texts.power = Shortest(SampleValue(record, kOffsetPower));
  texts.tempSys = value(kOffsetTemperature);
  return texts;
}

int NearestSample(const std::vector<double>& x, double t) {
  if (x.empty()) return -1;
  const auto after = std::lower_bound(x.begin(), x.end(), t);
  if (after == x.begin()) return 0;
  if (after == x.end()) return static_cast<int>(x.size()) - 1;
  const auto before = after - 1;
  return static_cast<int>((t - *before <= *after - t ? before : after) - x.begin());
}

std::string SampleHoverText(double time, const std::vector<HoveredValue>& values) {
  const CalendarDate date = DecodeDate(time);
  int hour = 0, minute = 0, second = 0;
  DecodeTime(time, &hour, &minute, &second);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", date.day, date.month,
                date.year % 100, hour, minute, second);
  std::string text = stamp;
  for (const HoveredValue& hovered : values) {
    if (hovered.quantity < 0 || hovered.quantity >= kQuantityCount) continue;
    const Quantity& quantity = Quantities()[static_cast<size_t>(hovered.quantity)];
    // The power as the read-out writes it, whole watts without decimals; the rest with one.
    const std::string value =
        hovered.quantity == kQuantityPower ? Shortest(hovered.value) : OneDecimal(hovered.value);
    text += std::string("\n") + quantity.text + ": " + value + " " + quantity.unit;
  }
  return text;
}
