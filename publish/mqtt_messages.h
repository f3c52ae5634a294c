// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/record_sink.h"
#include "publish/sink_url.h"

// What an MQTT broker is sent of an inverter, for Home Assistant's MQTT discovery (2025.10 or
// later): every message retained, at QoS 1.
struct MqttMessage {
  std::string topic;
  std::string payload;
};

// The inverter's id in topics and unique_ids: its name with ASCII letters lower-cased and each
// run of other characters than a-z and 0-9 made one '_'; where that changed the name at all,
// '_' and the first 6 hex digits of the SHA-256 of the name's UTF-8 bytes follow, so that two
// names never share an id ("Roof" -> "roof_<6 hex>").
std::string InverterId(const std::string& inverter);

// "<prefix>/<id>/state", ".../energy" and ".../status".
std::string StateTopic(const SinkUrl& broker, const std::string& inverter);
std::string EnergyTopic(const SinkUrl& broker, const std::string& inverter);
std::string StatusTopic(const SinkUrl& broker, const std::string& inverter);

// The newest sample: "time" (local ISO 8601 with the UTC offset) and every CSV column as a
// number. Empty for a record the window does not show.
std::string StatePayload(const DataSampleRecord& sample);
// "date", "energy_kWh" of the newest day and "lifetime_kWh"; empty for a day that is none.
std::string EnergyPayload(const EnergyRecord& newestDay, int64_t lifetimeHundredthsKWh);

// "<prefix>/<id>/problems": the health checks' problems, per kind.
std::string ProblemsTopic(const SinkUrl& broker, const std::string& inverter);

// A kind of finding is a problem for a week after the last day it covers: long enough for a
// daily glance to catch it, short enough that a mended fault clears by itself.
constexpr int kProblemDays = 7;

// For each kind of finding "<kind>": "ON" while one of its findings reaches into the last
// kProblemDays days before health.today, else "OFF", and "<kind>_text": the sentence of the newest
// such finding, empty when there is none.
std::string ProblemsPayload(const InverterHealth& health);

// "<discovery>/binary_sensor/<id>/<kind>/config" for each kind of finding: a binary sensor of
// device class problem reading its kind of the problems topic, with the sentence as its
// attribute "text", and the sensors' device, origin and availability.
std::vector<MqttMessage> ProblemConfigs(const SinkUrl& broker, const std::string& inverter);

// "<discovery>/sensor/<id>/<key>/config" for each quantity Home Assistant shows: power, the
// string and grid voltages and currents, temperature, energy_today, energy_lifetime and
// last_sample, each naming its topic, value, unit, classes, availability, device and origin.
std::vector<MqttMessage> DiscoveryConfigs(const SinkUrl& broker, const std::string& inverter);

// Home Assistant reads any fall of a total_increasing sensor as a meter reset and would count
// the whole lifetime again, so the lifetime published never falls: when the archive's total
// is below what the broker was last sent, that stays (held) until the archive passes it.
struct LifetimeToPublish {
  int64_t hundredthsKWh = 0;
  bool held = false;
};
LifetimeToPublish PublishedLifetime(int64_t archiveHundredthsKWh,
                                    std::optional<int64_t> lastPublishedHundredthsKWh);

// The discovery configs, then the state and energy the update knows (nothing where the
// archive holds none: an unknown value is never sent as 0), the energy with lifetime as its
// lifetime_kWh; where the update holds the inverter's health, the problem sensors' configs and
// the problems.
std::vector<MqttMessage> InverterMessages(const SinkUrl& broker, const InverterUpdate& update,
                                          std::optional<int64_t> lifetimeHundredthsKWh);
