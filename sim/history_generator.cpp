// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/history_generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <tuple>

namespace sim {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The plant: 48 degrees north, modules tilted 35 degrees to the south, two strings of 18 and
// 17 modules of 250 W (30.5 V at the maximum power point), an inverter of 8 kW on three phases.
constexpr double kPi = 3.14159265358979323846;
constexpr double kLatitude = 48.0;
constexpr double kTilt = 35.0;
constexpr int kModulesString1 = 18;
constexpr int kModulesString2 = 17;
constexpr double kModulePeakWatts = 250.0;
constexpr double kModuleMppVolts = 30.5;
constexpr double kInverterLimitWatts = 8000.0;
constexpr double kInverterEfficiency = 0.96;
constexpr double kStandbyWatts = 15.0;
constexpr int kSampleMinutes = 10;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// A fixed pseudo-random number in [0, 1) for a day and a salt (splitmix64's finaliser).
double Noise(int64_t dayNumber, int64_t salt) {
  uint64_t x = static_cast<uint64_t>(dayNumber) * 0x9E3779B97F4A7C15ull +
               static_cast<uint64_t>(salt) * 0xD1B54A32D192ED69ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

uint8_t Bcd(int value) { return static_cast<uint8_t>(value / 10 * 16 + value % 10); }

// A value in tenths or hundredths as a word that the display's sign rule reads back.
uint16_t Word(double value) {
  const long rounded = std::clamp(std::lround(value), -32767L, 32767L);
  return static_cast<uint16_t>(rounded < 0 ? 65535 + rounded : rounded);
}

void PutWord(uint8_t* bytes, int offset, uint16_t word) {
  bytes[offset] = static_cast<uint8_t>(word >> 8);
  bytes[offset + 1] = static_cast<uint8_t>(word & 0xFF);
}

bool IsSummerTime(sys_days day) {
  using namespace std::chrono;
  const year y = year_month_day{day}.year();
  return day >= sys_days{y / March / Sunday[last]} && day < sys_days{y / October / Sunday[last]};
}

enum class Sky { Clear, Broken, Overcast };

struct SampleValues {
  int minuteOfDay = 0;
  std::array<uint16_t, 13> words{};  // offsets 6, 8, ..., 30
};

struct SimulatedDay {
  std::vector<SampleValues> samples;  // from sunrise to sunset
  uint16_t energy = 0;                // 0.01 kWh
};

// The sun and the sky: Meinel's clear-sky beam through the air mass, a diffuse share of it, and
// a faint light before sunrise and after sunset.
constexpr double kAxialTiltDegrees = 23.44;
constexpr double kSolarConstant = 1353.0;  // W/m2 outside the atmosphere
constexpr double kTransmittance = 0.7;
constexpr double kAirMassExponent = 0.678;
constexpr double kLowestSinElevation = 0.05;  // keeps the air mass finite at the horizon
constexpr double kDiffuseShare = 0.1;
constexpr double kTwilightIrradiance = 5.0;
// Local solar noon in winter (the plant lies west of its time zone's meridian).
constexpr double kWinterNoonHours = 12.0 + 20.0 / 60;

// The modules and the inverter: cells warm with the light, power and voltage fall as they do.
constexpr double kCellWarmingPerIrradiance = 0.03;  // kelvin per W/m2
constexpr double kPowerLossPerKelvin = 0.0043;      // above 25 degrees C
constexpr double kVoltageLossPerKelvin = 0.0037;
constexpr double kLowLightVoltageFactor = 0.03;    // per natural log of the light
constexpr double kLowestVoltageIrradiance = 20.0;  // W/m2
constexpr double kInverterWarmingCelsius = 28.0;   // above ambient + 6 degrees at full power
constexpr double kGridVoltsPerWatt = 0.00035;
constexpr double kGridNoiseVolts = 1.2;
constexpr double kPhaseImbalance = 0.015;

struct SunPath {
  double latitude;
  double declination;
  double noonHours;
  int firstMinute;  // the first and last sample of the day, sunrise and sunset on the grid
  int lastMinute;
};

SunPath SunPathOf(sys_days day, double dayOfYear) {
  SunPath sun;
  sun.declination = Radians(kAxialTiltDegrees * std::sin(2 * kPi * (284 + dayOfYear) / 365));
  sun.latitude = Radians(kLatitude);
  const double halfDayHours =
      std::acos(std::clamp(-std::tan(sun.latitude) * std::tan(sun.declination), -1.0, 1.0)) * 12 /
      kPi;
  sun.noonHours = kWinterNoonHours + (IsSummerTime(day) ? 1 : 0);
  sun.firstMinute =
      static_cast<int>(std::ceil((sun.noonHours - halfDayHours) * 60 / kSampleMinutes)) *
      kSampleMinutes;
  sun.lastMinute =
      static_cast<int>(std::floor((sun.noonHours + halfDayHours) * 60 / kSampleMinutes)) *
      kSampleMinutes;
  return sun;
}

// W/m2 on the tilted modules under a clear sky.
double ClearSkyIrradiance(const SunPath& sun, double hours) {
  const double hourAngle = Radians(15.0 * (hours - sun.noonHours));
  const double sinElevation =
      std::sin(sun.latitude) * std::sin(sun.declination) +
      std::cos(sun.latitude) * std::cos(sun.declination) * std::cos(hourAngle);
  const double airMass = 1.0 / std::max(sinElevation, kLowestSinElevation);
  const double beam =
      kSolarConstant * std::pow(kTransmittance, std::pow(airMass, kAirMassExponent));
  const double tilt = sun.latitude - Radians(kTilt);
  const double cosIncidence = std::sin(sun.declination) * std::sin(tilt) +
                              std::cos(sun.declination) * std::cos(tilt) * std::cos(hourAngle);
  return sinElevation > 0 ? beam * std::max(cosIncidence, 0.0) + kDiffuseShare * beam
                          : kTwilightIrradiance;
}

struct Weather {
  Sky sky;
  double meanCelsius;
};

Weather WeatherOf(int64_t dayNumber, double dayOfYear, double season) {
  const double skyDraw = Noise(dayNumber, 1);
  const double clearChance = 0.25 + 0.2 * season;
  Weather weather;
  weather.sky = skyDraw < clearChance         ? Sky::Clear
                : skyDraw < clearChance + 0.4 ? Sky::Broken
                                              : Sky::Overcast;
  weather.meanCelsius = 10.0 + 11.0 * std::sin(2 * kPi * (dayOfYear - 110) / 365) +
                        (Noise(dayNumber, 2) - 0.5) * 8 - (weather.sky == Sky::Clear ? 0 : 2);
  return weather;
}

// The share of the clear-sky light that passes the clouds at that minute.
double CloudFactor(Sky sky, int64_t dayNumber, int minute) {
  const double draw = Noise(dayNumber, 100 + minute);
  return sky == Sky::Clear    ? 0.96 + 0.04 * draw
         : sky == Sky::Broken ? 0.15 + 0.75 * draw
                              : 0.08 + 0.12 * Noise(dayNumber, 100 + minute / 60);
}

double StringMppVolts(int modules, double irradiance, double cellCelsius) {
  const double light = std::max(irradiance, kLowestVoltageIrradiance) / 1000.0;
  return modules * kModuleMppVolts * (1.0 - kVoltageLossPerKelvin * (cellCelsius - 25.0)) *
         (1.0 + kLowLightVoltageFactor * std::log(light));
}

// The inverter's output, whole watts: what the strings offer less its losses, within its limit.
double InverterAcWatts(double irradiance, double cellCelsius) {
  const double peakWatts = (kModulesString1 + kModulesString2) * kModulePeakWatts;
  const double dcAvailable =
      peakWatts * irradiance / 1000.0 * (1.0 - kPowerLossPerKelvin * (cellCelsius - 25.0));
  return std::clamp(std::round(dcAvailable * kInverterEfficiency - kStandbyWatts), 0.0,
                    kInverterLimitWatts);
}

// Temperature and both strings' voltage and current: words 0 to 4.
void PutStringValues(std::array<uint16_t, 13>& w, double ambient, double irradiance,
                     double cellCelsius, double acWatts) {
  const double dcWatts = acWatts > 0 ? (acWatts + kStandbyWatts) / kInverterEfficiency : 0.0;
  const double volts1 = StringMppVolts(kModulesString1, irradiance, cellCelsius);
  const double volts2 = StringMppVolts(kModulesString2, irradiance, cellCelsius);
  const double share1 = static_cast<double>(kModulesString1) / (kModulesString1 + kModulesString2);
  w[0] = Word((ambient + 6.0 + kInverterWarmingCelsius * acWatts / kInverterLimitWatts) * 10);
  w[1] = Word(volts1 * 10);
  w[2] = Word(dcWatts * share1 / volts1 * 100);
  w[3] = Word(volts2 * 10);
  w[4] = Word(dcWatts * (1 - share1) / volts2 * 100);
}

// The three phases' voltage and current: words 5 to 10. The voltage rises with the power fed in.
void PutGridValues(std::array<uint16_t, 13>& w, const double (&gridBase)[3], int64_t dayNumber,
                   int minute, double acWatts) {
  for (int phase = 0; phase < 3; ++phase) {
    const double volts = gridBase[phase] + kGridVoltsPerWatt * acWatts +
                         (Noise(dayNumber, 10000 + minute * 3 + phase) - 0.5) * kGridNoiseVolts;
    const double imbalance = 1.0 + (phase - 1) * kPhaseImbalance;
    const size_t voltsWord = 5 + 2 * static_cast<size_t>(phase);
    w[voltsWord] = Word(volts * 10);
    w[voltsWord + 1] = Word(acWatts / 3 / volts * imbalance * 100);
  }
}

double DayOfYear(sys_days day) {
  using namespace std::chrono;
  return static_cast<double>((day - sys_days{year_month_day{day}.year() / January / 1}).count() +
                             1);
}

SimulatedDay SimulateDay(sys_days day) {
  const int64_t dayNumber = day.time_since_epoch().count();
  const double dayOfYear = DayOfYear(day);
  const double season = std::sin(2 * kPi * (dayOfYear - 80) / 365);  // 1 at midsummer
  const SunPath sun = SunPathOf(day, dayOfYear);
  const Weather weather = WeatherOf(dayNumber, dayOfYear, season);
  const double gridBase[3] = {230.4 + Noise(dayNumber, 3) * 2 - 1, 229.6, 231.2};

  SimulatedDay result;
  double wattHours = 0;
  for (int minute = sun.firstMinute; minute <= sun.lastMinute; minute += kSampleMinutes) {
    const double hours = minute / 60.0;
    const double irradiance =
        ClearSkyIrradiance(sun, hours) * CloudFactor(weather.sky, dayNumber, minute);
    const double ambient = weather.meanCelsius + 5.0 * std::sin(2 * kPi * (hours - 9) / 24);
    const double cell = ambient + kCellWarmingPerIrradiance * irradiance;
    const double acWatts = InverterAcWatts(irradiance, cell);

    SampleValues sample;
    sample.minuteOfDay = minute;
    PutStringValues(sample.words, ambient, irradiance, cell, acWatts);
    PutGridValues(sample.words, gridBase, dayNumber, minute, acWatts);
    sample.words[11] = Word(acWatts);
    sample.words[12] = 0;
    result.samples.push_back(sample);
    wattHours += acWatts * kSampleMinutes / 60.0;
  }
  result.energy = Word(wattHours / 10.0);  // in 0.01 kWh
  return result;
}

constexpr int kMinutesPerDay = 24 * 60;

// How many of the day's samples come before that minute of it (kMinutesPerDay: all of them).
int SamplesOfDayBefore(sys_days day, int minute) {
  const SunPath sun = SunPathOf(day, DayOfYear(day));
  if (minute <= sun.firstMinute) return 0;
  const int ofDay = (sun.lastMinute - sun.firstMinute) / kSampleMinutes + 1;
  return std::min(ofDay, (minute - sun.firstMinute + kSampleMinutes - 1) / kSampleMinutes);
}

void PutDate(uint8_t* bytes, sys_days day) {
  const year_month_day date{day};
  bytes[0] = Bcd(static_cast<int>(date.year()) % 100);
  bytes[1] = Bcd(static_cast<int>(static_cast<unsigned>(date.month())));
  bytes[2] = Bcd(static_cast<int>(static_cast<unsigned>(date.day())));
}

struct PlacedSample {
  sys_days day;
  SampleValues values;
};

void PutSample(uint8_t* record, const PlacedSample& sample) {
  PutDate(record, sample.day);
  record[3] = Bcd(sample.values.minuteOfDay / 60);
  record[4] = Bcd(sample.values.minuteOfDay % 60);
  record[5] = 0;
  int offset = 6;
  for (const uint16_t word : sample.values.words) {
    PutWord(record, offset, word);
    offset += 2;
  }
}

void PutEnergy(uint8_t* record, sys_days day) {
  PutDate(record, day);
  PutWord(record, 4, SimulateDay(day).energy);
}

sys_days DayOf(const ClockTime& time) {
  using namespace std::chrono;
  return sys_days{year{time.year} / time.month / time.day};
}

int MinuteOf(const ClockTime& time) { return time.hour * 60 + time.minute; }

// The newest `count` samples before that time, oldest first.
std::vector<PlacedSample> NewestSamples(const ClockTime& now, int count) {
  const sys_days today = DayOf(now);
  std::vector<PlacedSample> samples;
  for (sys_days day = today; static_cast<int>(samples.size()) < count;
       day -= std::chrono::days{1}) {
    std::vector<PlacedSample> ofDay;
    for (const SampleValues& values : SimulateDay(day).samples) {
      if (day == today && values.minuteOfDay >= MinuteOf(now)) break;
      ofDay.push_back({day, values});
    }
    samples.insert(samples.begin(), ofDay.begin(), ofDay.end());
  }
  samples.erase(samples.begin(), samples.end() - count);
  return samples;
}

struct Area {
  uint16_t start;
  uint16_t end;
  int recordSize;
  int blockSize;
  int startEntry;
  int stopEntry;
};

Area AreaOf(HistoryArea area) {
  return area == HistoryArea::DataSamples
             ? Area{kDataAreaStart, kDataAreaEnd, kSampleRecordSize, 16, 4, 5}
             : Area{kEnergyAreaStart, kEnergyAreaEnd, kEnergyRecordSize, 8, 2, 3};
}

// How many of the wanted records a ring whose oldest record sits in slot ringStart holds.
int RingCount(int capacity, int wanted, int ringStart) {
  return std::clamp(wanted, 0, ringStart == 0 ? capacity : capacity - 1);
}

int Capacity(const Area& area) { return (area.end - area.start) / area.recordSize; }

uint8_t* SlotBytes(ControllerMemory& memory, HistoryArea which, int slot) {
  const Area area = AreaOf(which);
  std::vector<uint8_t>& bytes =
      which == HistoryArea::DataSamples ? memory.dataArea : memory.energyArea;
  return &bytes[static_cast<size_t>(area.start + slot * area.recordSize)];
}

// The start entry at the oldest of `held` records from slot oldestSlot on, the stop entry at the
// end of the newest: the area's end when that is the last slot. Both at oldestSlot when empty.
void SetRingPointers(ControllerMemory& memory, HistoryArea which, int oldestSlot, int held) {
  const Area area = AreaOf(which);
  const int stopSlot = held == 0 ? oldestSlot : (oldestSlot + held - 1) % Capacity(area) + 1;
  memory.pointers[area.startEntry] =
      static_cast<uint16_t>(area.start + oldestSlot * area.recordSize);
  memory.pointers[area.stopEntry] = static_cast<uint16_t>(area.start + stopSlot * area.recordSize);
}

// Places `count` records (oldest first) into the ring from slot `ringStart` and sets the
// area's start and stop entries.
template <typename WriteRecord>
void FillRing(ControllerMemory& memory, HistoryArea which, int count, int ringStart,
              WriteRecord writeRecord) {
  const int capacity = Capacity(AreaOf(which));
  for (int k = 0; k < count; ++k)
    writeRecord(k, SlotBytes(memory, which, (ringStart + k) % capacity));
  SetRingPointers(memory, which, ringStart, count);
}

// The records of an area numbered through the whole history: record number n went to slot
// (n - first) modulo the capacity, where first is the first record written after the latest
// clearing, or 0 without one (the default history's layout). Writes the records up to, not
// including, number end that the memory holds bytes of (a clearing's first and later ones, at
// most a ring's worth), and sets the pointers to those that the ring reads.
template <typename WriteRecord>
void WriteContinuingRing(ControllerMemory& memory, HistoryArea which, int64_t first, int64_t end,
                         bool cleared, WriteRecord writeRecord) {
  const int capacity = Capacity(AreaOf(which));
  auto slotOf = [&](int64_t number) {
    return static_cast<int>(((number - first) % capacity + capacity) % capacity);
  };
  const int64_t written = cleared ? std::max<int64_t>(end - first, 0) : capacity;
  const int placed = static_cast<int>(std::min<int64_t>(written, capacity));
  for (int k = 0; k < placed; ++k) {
    const int64_t number = end - placed + k;
    writeRecord(k, placed, SlotBytes(memory, which, slotOf(number)));
  }
  if (written == 0) {
    SetRingPointers(memory, which, 0, 0);
    return;
  }
  const bool newestInLastSlot = slotOf(end - 1) == capacity - 1;
  const int held = std::min(placed, newestInLastSlot ? capacity : capacity - 1);
  SetRingPointers(memory, which, slotOf(end - held), held);
}

// Calls block(address, number) for every block a download reads.
template <typename Block>
void ForEachDownloadedBlock(const ControllerMemory& memory, const Area& area, Block block) {
  const uint16_t start = memory.pointers[area.startEntry];
  const uint16_t stop = memory.pointers[area.stopEntry];
  int number = 1;
  if (start > stop) {
    for (int address = start; address < area.end; address += area.blockSize)
      block(address, number++);
    number = 1;
    for (int address = area.start; address < stop; address += area.blockSize)
      block(address, number++);
  } else {
    for (int address = start; address < stop; address += area.blockSize) block(address, number++);
  }
}

uint8_t MemoryByte(const std::vector<uint8_t>& bytes, int address) {
  return address < static_cast<int>(bytes.size()) ? bytes[static_cast<size_t>(address)] : 0;
}

}  // namespace

ControllerMemory GenerateControllerMemory(const HistoryOptions& options) {
  using namespace std::chrono;
  const ClockTime& now = options.downloadTime;
  const sys_days today = DayOf(now);
  ControllerMemory memory;

  const int energyStart = std::clamp(options.energyRingStart, 0, kEnergyCapacity - 1);
  const int energyDays = RingCount(kEnergyCapacity, options.energyDays, energyStart);
  FillRing(memory, HistoryArea::Energy, energyDays, energyStart,
           [&](int k, uint8_t* record) { PutEnergy(record, today - days{energyDays - k}); });

  const int dataStart = std::clamp(options.dataRingStart, 0, kDataCapacity - 1);
  const int wanted = RingCount(kDataCapacity, options.samples, dataStart);
  const std::vector<PlacedSample> samples = NewestSamples(now, wanted);
  FillRing(memory, HistoryArea::DataSamples, wanted, dataStart,
           [&](int k, uint8_t* record) { PutSample(record, samples[static_cast<size_t>(k)]); });
  return memory;
}

namespace {

// The default history's download time: the moment at which record number capacity - 1 of each
// area, its newest, is in the last slot (see WriteContinuingRing).
const ClockTime kLastSlotsTime{};

// The number of the first sample at or after that time.
int64_t SampleNumber(const ClockTime& time) {
  // Whole days are counted from the anchor's day, whichever side of it the time lies.
  const sys_days anchorDay = DayOf(kLastSlotsTime);
  const sys_days day = DayOf(time);
  int64_t sinceAnchorDay = SamplesOfDayBefore(day, MinuteOf(time));
  for (sys_days d = anchorDay; d < day; d += std::chrono::days{1})
    sinceAnchorDay += SamplesOfDayBefore(d, kMinutesPerDay);
  for (sys_days d = day; d < anchorDay; d += std::chrono::days{1})
    sinceAnchorDay -= SamplesOfDayBefore(d, kMinutesPerDay);
  return kDataCapacity + sinceAnchorDay - SamplesOfDayBefore(anchorDay, MinuteOf(kLastSlotsTime));
}

// The number of the energy record of that day.
int64_t EnergyDayNumber(sys_days day) {
  return kEnergyCapacity + (day - DayOf(kLastSlotsTime)).count();
}

}  // namespace

ControllerMemory GenerateContinuingMemory(const ContinuingHistory& history) {
  const ClockTime& until = history.writtenUntil;
  auto key = [](const ClockTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
  };
  const bool cleared = history.clearedAt && key(*history.clearedAt) <= key(until);
  ControllerMemory memory =
      cleared ? GenerateContinuingMemory({*history.clearedAt, std::nullopt}) : ControllerMemory{};

  const int64_t samplesEnd = SampleNumber(until);
  const int64_t samplesFirst = cleared ? SampleNumber(*history.clearedAt) : 0;
  std::vector<PlacedSample> samples;
  WriteContinuingRing(memory, HistoryArea::DataSamples, samplesFirst, samplesEnd, cleared,
                      [&](int k, int placed, uint8_t* record) {
                        if (samples.empty()) samples = NewestSamples(until, placed);
                        PutSample(record, samples[static_cast<size_t>(k)]);
                      });

  const sys_days today = DayOf(until);
  sys_days firstDay = today;
  if (cleared) {
    const ClockTime& clearing = *history.clearedAt;
    const bool atMidnight = clearing.hour == 0 && clearing.minute == 0 && clearing.second == 0;
    firstDay = DayOf(clearing) + std::chrono::days{atMidnight ? 0 : 1};
  }
  WriteContinuingRing(memory, HistoryArea::Energy, cleared ? EnergyDayNumber(firstDay) : 0,
                      EnergyDayNumber(today), cleared, [&](int k, int placed, uint8_t* record) {
                        PutEnergy(record, today - std::chrono::days{placed - k});
                      });
  return memory;
}

std::optional<ClockTime> ParseClockTime(const char* text) {
  if (text == nullptr) return std::nullopt;
  ClockTime time;
  time.second = 0;
  int length = 0;
  const int fields =
      std::sscanf(text, "%4d-%2d-%2dT%2d:%2d%n:%2d%n", &time.year, &time.month, &time.day,
                  &time.hour, &time.minute, &length, &time.second, &length);
  using namespace std::chrono;
  const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                            day{static_cast<unsigned>(time.day)}};
  if (fields < 5 || text[length] != '\0' || !date.ok() || time.year < 2000 || time.year > 2099 ||
      time.hour > 23 || time.minute > 59 || time.second > 59) {
    return std::nullopt;
  }
  return time;
}

std::vector<uint8_t> DownloadedBytes(const ControllerMemory& memory, HistoryArea which) {
  const Area area = AreaOf(which);
  const std::vector<uint8_t>& bytes =
      which == HistoryArea::DataSamples ? memory.dataArea : memory.energyArea;
  std::vector<uint8_t> result;
  ForEachDownloadedBlock(memory, area, [&](int address, int) {
    for (int k = 0; k < area.blockSize; ++k) result.push_back(MemoryByte(bytes, address + k));
  });
  return result;
}

std::string DownloadedText(const ControllerMemory& memory, HistoryArea which) {
  const Area area = AreaOf(which);
  const std::vector<uint8_t>& bytes =
      which == HistoryArea::DataSamples ? memory.dataArea : memory.energyArea;
  std::string text;
  ForEachDownloadedBlock(memory, area, [&](int address, int number) {
    for (int k = 0; k < area.blockSize; ++k) {
      text += std::to_string(MemoryByte(bytes, address + k));
      text += ' ';
    }
    if (which == HistoryArea::Energy || number % 2 == 0) text += "\r\n";
  });
  return text;
}

std::string DownloadBaseName(const ClockTime& time) {
  char name[64];
  std::snprintf(name, sizeof name, "Quarex_%02u%02u%02u_%02uh%02um%02u",
                static_cast<unsigned>(time.year - 2000), static_cast<unsigned>(time.month),
                static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
  return name;
}

bool WriteDownloadedPair(const ControllerMemory& memory, const std::string& basePath) {
  bool written = true;
  for (const auto& [area, extension] :
       {std::pair{HistoryArea::DataSamples, ".phd"}, std::pair{HistoryArea::Energy, ".ped"}}) {
    const std::string text = DownloadedText(memory, area);
    if (text.empty()) continue;
    std::ofstream file(basePath + extension, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    written = written && !file.fail();
  }
  return written;
}

ClockTime DaysLater(const ClockTime& time, int days) {
  using namespace std::chrono;
  const year_month_day date{sys_days{year{time.year} / time.month / time.day} +
                            std::chrono::days{days}};
  ClockTime later = time;
  later.year = static_cast<int>(date.year());
  later.month = static_cast<int>(static_cast<unsigned>(date.month()));
  later.day = static_cast<int>(static_cast<unsigned>(date.day()));
  return later;
}

std::vector<std::string> WriteOverlappingDownloads(const std::string& folder,
                                                   const HistoryOptions& first, int everyDays,
                                                   int count) {
  std::vector<std::string> bases;
  HistoryOptions options = first;
  for (int k = 0; k < count; ++k) {
    options.downloadTime = DaysLater(first.downloadTime, k * everyDays);
    const std::string base = folder + "/" + DownloadBaseName(options.downloadTime);
    if (!WriteDownloadedPair(GenerateControllerMemory(options), base)) return {};
    bases.push_back(base);
  }
  return bases;
}

}  // namespace sim
