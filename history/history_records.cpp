// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_records.h"

// Turns the raw bytes of history records into dates and scaled values. SampleDateTime and
// EnergyDateTime first sort out the slots not to be shown, then decode the BCD bytes and let
// EncodeDateTime judge the calendar date. SampleValue joins two bytes through RecordWord, applies
// the sign and scales by offset. Nothing is kept between calls.
int DecodeBcd(uint8_t value) {
  const int high = value >> 4;
  const int low = value & 0x0F;
  if (high > 9) return 0;
  if (low > 9) return high;
  return high * 10 + low;
}

uint16_t RecordWord(const uint8_t* bytes, int offset) {
  // The offset is not checked, so offset + 1 must lie inside the record; bytes 0x01, 0x2C give 256
  // + 44 = 300.
  return static_cast<uint16_t>(bytes[offset] * 256 + bytes[offset + 1]);
}

bool IsSampleEmpty(const DataSampleRecord& record) {
  return record.bytes[0] == 0 && record.bytes[1] == 0 && record.bytes[2] == 0;
}

bool IsSampleInRange(const DataSampleRecord& record) {
  const uint8_t* b = record.bytes;
  const int year = DecodeBcd(b[0]);
  // Month 0 and day 0 pass here, and a year byte of 0xFF decodes to 0 and fails.
  return year > 3 && year < 100 && DecodeBcd(b[1]) < 13 && DecodeBcd(b[2]) < 32 &&
         DecodeBcd(b[3]) < 24 && DecodeBcd(b[4]) < 60 && DecodeBcd(b[5]) < 60;
}

bool IsEnergyEmpty(const EnergyRecord& record) {
  const uint8_t* b = record.bytes;
  // 0xFF is tested on the raw bytes because DecodeBcd would turn it into 0.
  return (b[0] == 0 && b[1] == 0 && b[2] == 0) || b[0] == 0xFF || b[1] == 0xFF || b[2] == 0xFF;
}

RecordDate SampleDateTime(const DataSampleRecord& record, DateTime* when) {
  // Returns before *when is written.
  if (IsSampleEmpty(record) || !IsSampleInRange(record)) return RecordDate::NotShown;
  const uint8_t* b = record.bytes;
  return EncodeDateTime(2000 + DecodeBcd(b[0]), DecodeBcd(b[1]), DecodeBcd(b[2]), DecodeBcd(b[3]),
                        DecodeBcd(b[4]), DecodeBcd(b[5]), when)
             ? RecordDate::Valid
             : RecordDate::NoCalendarDate;
}

RecordDate EnergyDateTime(const EnergyRecord& record, DateTime* day) {
  if (IsEnergyEmpty(record)) return RecordDate::NotShown;
  const uint8_t* b = record.bytes;
  // Years have no lower limit here, unlike samples: 0x03 gives 2003.
  return EncodeDateTime(2000 + DecodeBcd(b[0]), DecodeBcd(b[1]), DecodeBcd(b[2]), 0, 0, 0, day)
             ? RecordDate::Valid
             : RecordDate::NoCalendarDate;
}

double SampleValue(uint16_t raw, int offset) {
  // The controller's tools subtract 65535, not 65536, so 0xFFFF reads as 0.
  const int value = raw > 32767 ? raw - 65535 : raw;
  // The offset alone picks the scale: a temperature word of 65525 becomes -10, then -1.0.
  switch (offset) {
    case kOffsetTemperature:
    case kOffsetString1Voltage:
    case kOffsetString2Voltage:
    case kOffsetGrid1Voltage:
    case kOffsetGrid2Voltage:
    case kOffsetGrid3Voltage: return value * 0.1;
    case kOffsetString1Current:
    case kOffsetString2Current:
    case kOffsetGrid1Current:
    case kOffsetGrid2Current:
    case kOffsetGrid3Current: return value * 0.01;
    default: return value;
  }
}

double SampleValue(const DataSampleRecord& record, int offset) {
  return SampleValue(RecordWord(record.bytes, offset), offset);
}
