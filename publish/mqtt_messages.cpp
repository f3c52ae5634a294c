// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/mqtt_messages.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "publish/record_fields.h"

namespace {

// The JSON a quantity is read from.
enum class Payload { State, Energy };

// A quantity Home Assistant shows as a sensor of the inverter's device.
struct Quantity {
  // Goes into the unique id and the config topic, so a changed key appears in Home Assistant as a
  // new entity.
  const char* key;
  const char* name;
  Payload payload;
  const char* field;  // in the topic's JSON
  const char* unit;   // nullptr: none
  const char* deviceClass;
  const char* stateClass;  // nullptr: none
};

// Each field must equal a key that StatePayload or EnergyPayload writes, or the sensor's template
// finds no value. For the state those keys are "time" and the column names of SampleColumns.
constexpr Quantity kQuantities[] = {
    {"power", "Power", Payload::State, "power_W", "W", "power", "measurement"},
    {"string1_voltage", "String 1 voltage", Payload::State, "string1_V", "V", "voltage",
     "measurement"},
    {"string1_current", "String 1 current", Payload::State, "string1_A", "A", "current",
     "measurement"},
    {"string2_voltage", "String 2 voltage", Payload::State, "string2_V", "V", "voltage",
     "measurement"},
    {"string2_current", "String 2 current", Payload::State, "string2_A", "A", "current",
     "measurement"},
    {"grid_l1_voltage", "Grid L1 voltage", Payload::State, "grid_L1_V", "V", "voltage",
     "measurement"},
    {"grid_l1_current", "Grid L1 current", Payload::State, "grid_L1_A", "A", "current",
     "measurement"},
    {"grid_l2_voltage", "Grid L2 voltage", Payload::State, "grid_L2_V", "V", "voltage",
     "measurement"},
    {"grid_l2_current", "Grid L2 current", Payload::State, "grid_L2_A", "A", "current",
     "measurement"},
    {"grid_l3_voltage", "Grid L3 voltage", Payload::State, "grid_L3_V", "V", "voltage",
     "measurement"},
    {"grid_l3_current", "Grid L3 current", Payload::State, "grid_L3_A", "A", "current",
     "measurement"},
    {"temperature", "Temperature", Payload::State, "temperature_C", "\u00b0C", "temperature",
     "measurement"},
    {"energy_today", "Energy today", Payload::Energy, "energy_kWh", "kWh", "energy",
     "total_increasing"},
    {"energy_lifetime", "Lifetime energy", Payload::Energy, "lifetime_kWh", "kWh", "energy",
     "total_increasing"},
    {"last_sample", "Last sample", Payload::State, "time", nullptr, "timestamp", nullptr},
};

bool IsIdCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string Json(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Makes the column's text a JSON number rather than a string. std::stod throws when the text does
// not begin with a number.
double Number(std::string_view text) { return std::stod(std::string(text)); }

std::string InverterTopic(const SinkUrl& broker, const std::string& inverter, const char* leaf) {
  return broker.topicPrefix + "/" + InverterId(inverter) + "/" + leaf;
}

}  // namespace

std::string InverterId(const std::string& inverter) {
  std::string id;
  for (char c : inverter) {
    const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (IsIdCharacter(lowered)) {
      id += lowered;
    } else if (id.empty() || id.back() != '_') {
      id += '_';
    }
  }
  // "roof_1" comes through unchanged and is used bare. "roof__1" also shrinks to "roof_1", but
  // differs from its name and so gets the digest that keeps the two apart.
  if (id == inverter) return id;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(inverter), QCryptographicHash::Sha256);
  return id + "_" + digest.toHex().left(6).toStdString();
}

std::string StateTopic(const SinkUrl& broker, const std::string& inverter) {
  return InverterTopic(broker, inverter, "state");
}
std::string EnergyTopic(const SinkUrl& broker, const std::string& inverter) {
  return InverterTopic(broker, inverter, "energy");
}
// The entity configs name this topic for availability, with "online" and "offline" as its
// payloads. InverterMessages adds no message for it.
std::string StatusTopic(const SinkUrl& broker, const std::string& inverter) {
  return InverterTopic(broker, inverter, "status");
}

std::string StatePayload(const DataSampleRecord& sample) {
  ClockSeconds time = 0;
  // The empty text tells InverterMessages to leave the state out.
  if (!SampleTime(sample, &time)) return "";
  QJsonObject state{{"time", Text(IsoLocalTime(LocalInstant(time)))}};
  const SampleColumns columns(sample);
  for (size_t k = 0; k < columns.Count(); ++k)
    state.insert(Text(columns.Name(k)), Number(columns.Value(k)));
  return Json(state);
}

std::string EnergyPayload(const EnergyRecord& newestDay, int64_t lifetimeHundredthsKWh) {
  ClockDay day = 0;
  if (!EnergyDay(newestDay, &day)) return "";
  // The lifetime is kept as whole hundredths and divided only here: 1234567 is sent as 12345.67.
  return Json(QJsonObject{{"date", Text(FormatDay(day))},
                          {"energy_kWh", Number(EnergyValueText(newestDay))},
                          {"lifetime_kWh", static_cast<double>(lifetimeHundredthsKWh) / 100}});
}

namespace {

// "<discovery>/<domain>/<id>/<key>/config", where Home Assistant finds an entity's config.
std::string ConfigTopic(const SinkUrl& broker, const char* domain, const std::string& inverter,
                        const std::string& key) {
  return broker.discoveryPrefix + "/" + domain + "/" + InverterId(inverter) + "/" + key + "/config";
}

// What every entity's config of the inverter shares: its entity ids, the availability topic,
// the device and the origin.
QJsonObject EntityConfig(const SinkUrl& broker, const std::string& inverter, const char* domain,
                         const std::string& key, const std::string& name) {
  const std::string id = InverterId(inverter);
  // For the id "roof_1" and the key "power" this is "orvane_roof_1_power", and the default entity
  // id is "sensor.orvane_roof_1_power".
  const std::string uniqueId = "orvane_" + id + "_" + key;
  // Home Assistant groups entities by these identifiers, so they must be the same in every config
  // of the inverter for its sensors to appear as one device.
  const QJsonObject device{{"identifiers", QJsonArray{Text("orvane_" + id)}},
                           {"name", Text(inverter)},
                           {"model", "photovoltaic inverter (orvane archive)"},
                           {"sw_version", ORVANE_VERSION}};
  return {
      {"name", Text(name)},
      {"unique_id", Text(uniqueId)},
      {"default_entity_id", Text(std::string(domain) + "." + uniqueId)},
      {"availability_topic", Text(StatusTopic(broker, inverter))},
      {"payload_available", "online"},
      {"payload_not_available", "offline"},
      {"device", device},
      {"origin", QJsonObject{{"name", "orvane"}, {"sw_version", ORVANE_VERSION}}},
  };
}

}  // namespace

std::string ProblemsTopic(const SinkUrl& broker, const std::string& inverter) {
  return InverterTopic(broker, inverter, "problems");
}

std::string ProblemsPayload(const InverterHealth& health) {
  QJsonObject problems;
  // Every kind is written, with or without a finding, so that "OFF" replaces an "ON" the broker
  // has retained.
  for (const HealthKind kind : HealthKinds()) {
    const HealthFinding* newest = nullptr;
    for (const HealthFinding& finding : health.findings) {
      // The limit day itself still counts: with today as day 100, a finding that ends on day 93 is
      // a problem and one that ends on day 92 is not. Of findings with the same last day, the
      // later in the list wins.
      if (finding.kind == kind && finding.lastDay >= health.today - kProblemDays &&
          (newest == nullptr || finding.lastDay >= newest->lastDay)) {
        newest = &finding;
      }
    }
    const QString name = QString::fromLatin1(HealthKindName(kind));
    problems.insert(name, newest != nullptr ? "ON" : "OFF");
    problems.insert(name + "_text", newest != nullptr ? Text(newest->text) : QString());
  }
  return Json(problems);
}

std::vector<MqttMessage> ProblemConfigs(const SinkUrl& broker, const std::string& inverter) {
  std::vector<MqttMessage> configs;
  for (const HealthKind kind : HealthKinds()) {
    std::string kindName = HealthKindName(kind);
    std::string name = kindName + " problem";
    // Works only for a kind name that starts with a lower-case ASCII letter: 's' becomes 'S'.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // The unique id gets the suffix "_problem", while the config topic below carries the bare
    // kind.
    QJsonObject config =
        EntityConfig(broker, inverter, "binary_sensor", kindName + "_problem", name);
    config.insert("state_topic", Text(ProblemsTopic(broker, inverter)));
    // The kind's name is the key ProblemsPayload writes, so both must take it from HealthKindName.
    config.insert("value_template", Text("{{ value_json." + kindName + " }}"));
    config.insert("json_attributes_topic", Text(ProblemsTopic(broker, inverter)));
    // Home Assistant expects a JSON object for attributes, so the template wraps the sentence in
    // one; tojson escapes any quotes in it.
    config.insert("json_attributes_template",
                  Text("{{ {'text': value_json." + kindName + "_text} | tojson }}"));
    config.insert("device_class", "problem");
    configs.push_back({ConfigTopic(broker, "binary_sensor", inverter, kindName), Json(config)});
  }
  return configs;
}

std::vector<MqttMessage> DiscoveryConfigs(const SinkUrl& broker, const std::string& inverter) {
  std::vector<MqttMessage> configs;
  for (const Quantity& quantity : kQuantities) {
    QJsonObject config = EntityConfig(broker, inverter, "sensor", quantity.key, quantity.name);
    // The payload kind picks the topic, and it must be the one whose JSON holds the quantity's
    // field.
    config.insert("state_topic",
                  Text(quantity.payload == Payload::State ? StateTopic(broker, inverter)
                                                          : EnergyTopic(broker, inverter)));
    config.insert("value_template", Text(std::string("{{ value_json.") + quantity.field + " }}"));
    config.insert("device_class", quantity.deviceClass);
    // A quantity without a unit or state class leaves the key out instead of sending it empty, as
    // for last_sample, which is a timestamp and not a measured number.
    if (quantity.unit != nullptr) config.insert("unit_of_measurement", quantity.unit);
    if (quantity.stateClass != nullptr) config.insert("state_class", quantity.stateClass);
    configs.push_back({ConfigTopic(broker, "sensor", inverter, quantity.key), Json(config)});
  }
  return configs;
}

LifetimeToPublish PublishedLifetime(int64_t archiveHundredthsKWh,
                                    std::optional<int64_t> lastPublishedHundredthsKWh) {
  // With 500000 last published and 499000 in the archive, 500000 is returned as held; at 500000 or
  // more the archive's total is used again. With nothing published before, the archive's total is
  // taken as it is.
  if (lastPublishedHundredthsKWh && archiveHundredthsKWh < *lastPublishedHundredthsKWh)
    return {*lastPublishedHundredthsKWh, true};
  return {archiveHundredthsKWh, false};
}

std::vector<MqttMessage> InverterMessages(const SinkUrl& broker, const InverterUpdate& update,
                                          std::optional<int64_t> lifetimeHundredthsKWh) {
  // The configs go out even when the update has no sample or day, so the entities exist before
  // their first value.
  std::vector<MqttMessage> messages = DiscoveryConfigs(broker, update.inverter);
  if (update.newestSample) {
    std::string state = StatePayload(*update.newestSample);
    // An empty retained payload would make the broker delete the state it holds, so none is sent.
    if (!state.empty()) messages.push_back({StateTopic(broker, update.inverter), state});
  }
  // The energy message carries both figures, so it waits until the day and the lifetime are both
  // known.
  if (update.newestDay && lifetimeHundredthsKWh) {
    std::string energy = EnergyPayload(*update.newestDay, *lifetimeHundredthsKWh);
    if (!energy.empty()) messages.push_back({EnergyTopic(broker, update.inverter), energy});
  }
  // Without health in the update nothing is sent on problems, and what the broker retains of them
  // stays as it was.
  if (update.health) {
    std::vector<MqttMessage> problems = ProblemConfigs(broker, update.inverter);
    messages.insert(messages.end(), problems.begin(), problems.end());
    messages.push_back({ProblemsTopic(broker, update.inverter), ProblemsPayload(*update.health)});
  }
  return messages;
}
