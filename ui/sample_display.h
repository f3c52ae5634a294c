// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

#include "history/data_table.h"
#include "history/history_records.h"
#include "ui/chart_axis.h"

// What the sample chart and the read-out need to know about the data, free of any window.

constexpr int kQuantityCount = 12;
constexpr int kQuantityStringVoltage1 = 0;
constexpr int kQuantityStringVoltage2 = 1;
constexpr int kQuantityPower = 10;
constexpr int kQuantitySystemTemperature = 11;

struct Quantity {
  const char* text;
  int offset;       // byte offset of the word in a DataSampleRecord
  ChartAxis scale;  // the vertical scale its line is drawn against
  const char* unit;
};

// The twelve quantities a channel can show, in the order of the channel choosers.
const std::array<Quantity, kQuantityCount>& Quantities();

// Byte offset of a quantity's word; 0 for any index that is no quantity.
int QuantityOffset(int quantity);

// One entry of the day list: a run of consecutive table rows of one calendar day. Each entry
// stands for its own day, so a day of month that comes back in a later month is listed again and
// shows only its own samples.
struct DayRun {
  std::string text;  // the day of month as "%u"
  int firstRow = 0;
  int lastRow = 0;
};
std::vector<DayRun> BuildDayList(const DataTable& table);

// The texts of the read-out fields for one raw sample record.
struct ReadoutTexts {
  std::string date;  // "%02X/%02X/%02X" of bytes 2, 1, 0
  std::string hour;  // "%02X:%02X:%02X" of bytes 3, 4, 5
  std::string string1Volt, string1Curr, string2Volt, string2Curr;
  std::string volt1Out, curr1Out, volt2Out, curr2Out, volt3Out, curr3Out;
  std::string power;  // shortest decimal form
  std::string tempSys;
};
ReadoutTexts FormatReadout(const DataSampleRecord& record);

// The index of the sample of x (ascending) nearest to the time t; the earlier of two as near.
// -1 when there is none.
int NearestSample(const std::vector<double>& x, double t);

// What the pointer's tooltip tells of the sample chart: the sample's time as the read-out shows
// it, then each drawn line's quantity and value with its unit, as the read-out formats them:
// "16/05/13 10:20:00\nPower: 1240 W\nString Voltage 1: 231.0 V".
struct HoveredValue {
  int quantity;
  double value;
};
std::string SampleHoverText(double time, const std::vector<HoveredValue>& values);
