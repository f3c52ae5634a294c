// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/mqtt_messages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <map>
#include <set>

#include "publish/record_fields.h"
#include "tests/publish/publish_test_records.h"

namespace {

// Builds MQTT messages in memory and checks their topics and JSON payloads; no broker is involved.
// Broker turns a URL into the settings that the message functions take, and Parsed turns a payload
// back into an object, recording a failure if it is not valid JSON. Field names in the discovery
// configs are checked against the payloads they point to, so a field renamed on one side only is
// noticed. The last tests cover which messages are left out when data is unknown, and the lifetime
// total that must not fall.
QJsonObject Parsed(const std::string& payload) {
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << payload;
  return document.object();
}

// The path becomes the start of the state topics and the discovery parameter the start of the
// config topics, so with the default they begin with "solar/site/" and "ha/". Without a path the
// topics begin with "orvane/".
SinkUrl Broker(const char* text = "mqtt://broker/solar/site?discovery=ha") {
  SinkUrl url;
  std::string error;
  EXPECT_TRUE(ParseSinkUrl(text, &url, &error)) << error;
  return url;
}

// A name made of lower-case letters, digits and underscores serves as the id unchanged. Other
// names are lowered, each run of other characters becomes one underscore, and an underscore with
// six hex digits follows. "south roof, east" thus gives "south_roof_east" plus its digits, where
// the comma and the space share one underscore.
TEST(InverterIdTest, IsTheNameWhereItIsOneElseItsSlugAndHash) {
  const std::pair<const char*, const char*> cases[] = {
      {"roof", "roof"},
      {"my_roof2", "my_roof2"},
      {"Roof", "roof_c2f6a4"},
      {"south roof, east", "south_roof_east_39326b"},
      {"\xe2\x98\x80", "__d0f616"},
      {"a\"b/c+#d", "a_b_c_d_02d8ac"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(InverterId(name), id) << name;
  // Names that look alike once their characters are replaced must still get different ids, because
  // topics and unique ids are built from them.
  EXPECT_NE(InverterId("roof "), InverterId("roof_"));
}

TEST(MqttMessagesTest, StateIsTheNewestSampleWithItsLocalTime) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const QJsonObject state = Parsed(StatePayload(ExampleSample()));
  EXPECT_EQ(state.value("time").toString(), "2013-05-17T10:20:30+02:00");
  const SampleColumns columns(ExampleSample());
  // One member for each sample column, and the time.
  EXPECT_EQ(state.size(), static_cast<qsizetype>(columns.Count() + 1));
  for (size_t k = 0; k < columns.Count(); ++k) {
    const QJsonValue value = state.value(QString::fromStdString(columns.Name(k)));
    // Values must be JSON numbers; the same digits as a string would fail here.
    EXPECT_TRUE(value.isDouble()) << columns.Name(k);
    EXPECT_DOUBLE_EQ(value.toDouble(), std::stod(std::string(columns.Value(k))));
  }
  // A sample whose date does not exist yields an empty payload, which callers have to treat as
  // nothing to send.
  EXPECT_EQ(StatePayload(SampleAt(2013, 2, 30, 1, 0, 0, 0)), "");

  const QJsonObject energy = Parsed(EnergyPayload(EnergyOn(2013, 5, 17, 1234), 1234567));
  EXPECT_EQ(energy.value("date").toString(), "2013-05-17");
  EXPECT_DOUBLE_EQ(energy.value("energy_kWh").toDouble(), 12.34);
  // The lifetime total is in hundredths of a kWh as well: 1234567 becomes 12345.67.
  EXPECT_DOUBLE_EQ(energy.value("lifetime_kWh").toDouble(), 12345.67);
}

TEST(MqttMessagesTest, DiscoveryConfigsNameEveryQuantityOfTheDevice) {
  const SinkUrl broker = Broker();
  const std::string inverter = "South \"roof\" \xe2\x98\x80";
  const std::string id = InverterId(inverter);
  const std::vector<MqttMessage> configs = DiscoveryConfigs(broker, inverter);

  struct Expected {
    const char* unit;
    const char* deviceClass;
    const char* stateClass;
    const char* topic;
  };
  // Keyed by the last part of the ids. The topic column tells which payload carries the value: the
  // state of the newest sample, or the energy totals.
  const std::map<std::string, Expected> expected = {
      {"power", {"W", "power", "measurement", "state"}},
      {"string1_voltage", {"V", "voltage", "measurement", "state"}},
      {"string1_current", {"A", "current", "measurement", "state"}},
      {"string2_voltage", {"V", "voltage", "measurement", "state"}},
      {"string2_current", {"A", "current", "measurement", "state"}},
      {"grid_l1_voltage", {"V", "voltage", "measurement", "state"}},
      {"grid_l1_current", {"A", "current", "measurement", "state"}},
      {"grid_l2_voltage", {"V", "voltage", "measurement", "state"}},
      {"grid_l2_current", {"A", "current", "measurement", "state"}},
      {"grid_l3_voltage", {"V", "voltage", "measurement", "state"}},
      {"grid_l3_current", {"A", "current", "measurement", "state"}},
      {"temperature", {"\u00b0C", "temperature", "measurement", "state"}},
      {"energy_today", {"kWh", "energy", "total_increasing", "energy"}},
      {"energy_lifetime", {"kWh", "energy", "total_increasing", "energy"}},
      {"last_sample", {"", "timestamp", "", "state"}},
  };
  ASSERT_EQ(configs.size(), expected.size());
  // What each topic's JSON holds, for the value templates to name.
  const QJsonObject state = Parsed(StatePayload(ExampleSample()));
  const QJsonObject energy = Parsed(EnergyPayload(EnergyOn(2013, 5, 17, 1), 1));
  for (const MqttMessage& config : configs) {
    const std::string prefix = "ha/sensor/" + id + "/";
    ASSERT_EQ(config.topic.rfind(prefix, 0), 0u) << config.topic;
    // The key is what remains between the prefix and "/config", whose seven characters are the 7
    // taken off here.
    const std::string key =
        config.topic.substr(prefix.size(), config.topic.size() - prefix.size() - 7);
    ASSERT_EQ(config.topic.substr(config.topic.size() - 7), "/config");
    SCOPED_TRACE(key);
    ASSERT_EQ(expected.count(key), 1u);
    const Expected& want = expected.at(key);
    const QJsonObject json = Parsed(config.payload);
    EXPECT_EQ(json.value("unique_id").toString().toStdString(), "orvane_" + id + "_" + key);
    // The suggested entity id holds the inverter's id, not its name, so quotes or symbols in the
    // name do not reach it.
    EXPECT_EQ(json.value("default_entity_id").toString().toStdString(),
              "sensor.orvane_" + id + "_" + key);
    EXPECT_FALSE(json.contains("object_id"));
    EXPECT_EQ(json.value("state_topic").toString().toStdString(),
              "solar/site/" + id + "/" + want.topic);
    EXPECT_EQ(json.value("availability_topic").toString().toStdString(),
              "solar/site/" + id + "/status");
    // A member that is absent reads as an empty string, so the empty entries for last_sample mean
    // that it has no unit and no state class.
    EXPECT_EQ(json.value("unit_of_measurement").toString().toStdString(), want.unit);
    EXPECT_EQ(json.value("device_class").toString().toStdString(), want.deviceClass);
    EXPECT_EQ(json.value("state_class").toString().toStdString(), want.stateClass);
    EXPECT_FALSE(json.value("name").toString().isEmpty());
    // Strips the wrapping of the template, so that "{{ value_json.power_W }}" leaves the bare
    // field name.
    const QString field =
        json.value("value_template").toString().remove("{{ value_json.").remove(" }}");
    // The field must exist in the payload of the topic the config names; otherwise the sensor
    // would never show a value.
    EXPECT_TRUE((std::string(want.topic) == "state" ? state : energy).contains(field))
        << field.toStdString();
    const QJsonObject device = json.value("device").toObject();
    // The device shows the name as the user gave it, quotes and symbols included; only its
    // identifier uses the id.
    EXPECT_EQ(device.value("name").toString().toStdString(), inverter);
    EXPECT_EQ(device.value("identifiers").toArray().at(0).toString().toStdString(), "orvane_" + id);
    EXPECT_FALSE(device.value("model").toString().isEmpty());
    EXPECT_FALSE(device.value("sw_version").toString().isEmpty());
    EXPECT_EQ(json.value("origin").toObject().value("name").toString(), "orvane");
  }
}

// A binary sensor of device class problem per kind of finding, read from the problems topic,
// on the device of the sensors, with their availability.
TEST(MqttMessagesTest, ProblemConfigsNameEveryKindOfFinding) {
  const SinkUrl broker = Broker();
  const std::string inverter = "South \"roof\"";
  const std::string id = InverterId(inverter);
  const std::vector<MqttMessage> configs = ProblemConfigs(broker, inverter);
  const std::vector<HealthKind> kinds = HealthKinds();
  ASSERT_EQ(configs.size(), kinds.size());
  // Even without findings the payload has a member for each kind, so the templates find their
  // field from the first message on.
  const QJsonObject problems = Parsed(ProblemsPayload({}));
  // One sensor config serves as the pattern for the members that both sorts of config must share.
  // Equal device members are what groups them under one device.
  const QJsonObject sensor = Parsed(DiscoveryConfigs(broker, inverter).front().payload);
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::string kind = HealthKindName(kinds[k]);
    SCOPED_TRACE(kind);
    EXPECT_EQ(configs[k].topic, "ha/binary_sensor/" + id + "/" + kind + "/config");
    const QJsonObject json = Parsed(configs[k].payload);
    EXPECT_EQ(json.value("device_class").toString(), "problem");
    EXPECT_EQ(json.value("state_topic").toString().toStdString(), "solar/site/" + id + "/problems");
    // State and attributes come from one payload: the kind's own member gives ON or OFF, and the
    // member with "_text" gives the sentence.
    EXPECT_EQ(json.value("json_attributes_topic"), json.value("state_topic"));
    EXPECT_EQ(json.value("unique_id").toString().toStdString(),
              "orvane_" + id + "_" + kind + "_problem");
    EXPECT_EQ(json.value("default_entity_id").toString().toStdString(),
              "binary_sensor.orvane_" + id + "_" + kind + "_problem");
    const QString field =
        json.value("value_template").toString().remove("{{ value_json.").remove(" }}");
    EXPECT_EQ(field.toStdString(), kind);
    EXPECT_TRUE(problems.contains(field));
    EXPECT_TRUE(json.value("json_attributes_template")
                    .toString()
                    .contains(QString::fromStdString("value_json." + kind + "_text")));
    for (const char* shared :
         {"device", "origin", "availability_topic", "payload_available", "payload_not_available"})
      EXPECT_EQ(json.value(shared), sensor.value(shared)) << shared;
    EXPECT_FALSE(json.contains("unit_of_measurement"));
  }
}

// A kind is ON while one of its findings reaches into the last seven days, with the newest
// one's sentence; OFF with no text before and after.
TEST(MqttMessagesTest, AKindIsAProblemForAWeekAfterItsFinding) {
  // First and last day are day numbers, both belonging to the finding.
  const auto finding = [](HealthKind kind, int first, int last, const char* text) {
    HealthFinding made;
    made.kind = kind;
    made.firstDay = first;
    made.lastDay = last;
    made.text = text;
    return made;
  };
  const int today = 41730;
  // The older string finding stands first, so taking the first match would give the wrong
  // sentence. The grid finding ended eight days ago and the output finding ten, so both are over,
  // although the latter lasted a month. The collector finding began five days ago and still runs
  // today.
  const InverterHealth health{today,
                              {finding(HealthKind::String, today - 20, today - 7, "older string"),
                               finding(HealthKind::String, today - 3, today - 2, "newer string"),
                               finding(HealthKind::Grid, today - 8, today - 8, "old grid"),
                               finding(HealthKind::Output, today - 40, today - 10, "a weak month"),
                               finding(HealthKind::Collector, today - 5, today, "no download")}};
  const QJsonObject problems = Parsed(ProblemsPayload(health));
  // Seven kinds with two members each, the state and its text.
  EXPECT_EQ(problems.size(), 14);
  const std::map<std::string, std::pair<const char*, const char*>> expected = {
      {"string", {"ON", "newer string"}},
      {"output", {"OFF", ""}},
      {"grid", {"OFF", ""}},
      {"temperature", {"OFF", ""}},
      {"collector", {"ON", "no download"}},
      {"gap", {"OFF", ""}},
      {"clock", {"OFF", ""}}};
  for (const auto& [kind, want] : expected) {
    EXPECT_EQ(problems.value(QString::fromStdString(kind)).toString(), want.first) << kind;
    EXPECT_EQ(problems.value(QString::fromStdString(kind + "_text")).toString(), want.second)
        << kind;
  }
  // The update carries the problems after the sensors' messages, only with its health.
  InverterUpdate update;
  update.inverter = "roof";
  // The fifteen sensor configs alone, since the update has neither a sample nor a day.
  EXPECT_EQ(InverterMessages(Broker("mqtt://broker"), update, std::nullopt).size(), 15u);
  update.health = health;
  const std::vector<MqttMessage> messages =
      InverterMessages(Broker("mqtt://broker"), update, std::nullopt);
  // Health adds eight messages: seven problem configs and the problems themselves. These come
  // last, after the configs that describe them.
  ASSERT_EQ(messages.size(), 15u + 8u);
  EXPECT_EQ(messages.back().topic, "orvane/roof/problems");
  EXPECT_EQ(messages.back().payload, ProblemsPayload(health));
}

// In MQTT a slash separates levels, and + and # are wildcards that a published topic may not
// contain. Inverter names can hold any of them, so the test cuts each topic at its slashes and
// checks every level by itself.
TEST(MqttMessagesTest, TopicsHoldOnlyTopicLevelCharacters) {
  const SinkUrl broker = Broker("mqtt://broker");
  for (const char* inverter : {"a/b", "+", "#", "x y", "\xe2\x98\x80/#/+"}) {
    InverterUpdate update;
    update.inverter = inverter;
    update.newestSample = ExampleSample();
    update.newestDay = EnergyOn(2013, 5, 17, 1);
    update.health = InverterHealth{};
    std::vector<MqttMessage> messages = InverterMessages(broker, update, 1);
    // The status topic is not among the update's messages, so it is added by hand to be checked
    // with them.
    messages.push_back({StatusTopic(broker, inverter), "online"});
    // Fifteen sensor configs, state, energy and status make 18; seven problem configs and the
    // problems make 8.
    ASSERT_EQ(messages.size(), 18u + 8u);
    for (const MqttMessage& message : messages) {
      size_t start = 0;
      for (size_t slash; (slash = message.topic.find('/', start)) != std::string::npos;
           start = slash + 1)
        EXPECT_TRUE(IsTopicLevel(message.topic.substr(start, slash - start))) << message.topic;
      // The loop stops at the last slash, so the level after it is checked here.
      EXPECT_TRUE(IsTopicLevel(message.topic.substr(start))) << message.topic;
    }
  }
}

TEST(MqttMessagesTest, NothingUnknownIsSentAsZero) {
  const SinkUrl broker = Broker("mqtt://broker");
  InverterUpdate update;
  update.inverter = "roof";
  EXPECT_EQ(InverterMessages(broker, update, std::nullopt).size(), 15u);  // configs alone
  update.newestDay = EnergyOn(2014, 4, 1, 100);
  // A day without a known lifetime total gives no energy message, since that payload carries both
  // figures and a made-up 0 would look like a real reading.
  EXPECT_EQ(InverterMessages(broker, update, std::nullopt).size(), 15u);
  update.newestSample = SampleAt(2014, 4, 31, 12, 0, 0, 1);  // no calendar date
  EXPECT_EQ(InverterMessages(broker, update, std::nullopt).size(), 15u);
  update.newestSample = ExampleSample();
  const std::vector<MqttMessage> messages = InverterMessages(broker, update, 250);
  // Now the sample is real and the lifetime known, so state and energy follow the fifteen configs,
  // in that order.
  ASSERT_EQ(messages.size(), 17u);
  EXPECT_EQ(messages[15].topic, "orvane/roof/state");
  EXPECT_EQ(messages[16].topic, "orvane/roof/energy");
  // 250 hundredths of a kWh are sent as 2.5.
  EXPECT_DOUBLE_EQ(Parsed(messages[16].payload).value("lifetime_kWh").toDouble(), 2.5);
}

// The larger of the archive's total and the last published value is sent, and held is set only
// when the archive has fallen below it. With 900 in the archive and 1000 published, 1000 goes out
// again and is held; at 1001 the archive's own total takes over. The lifetime sensor is declared
// total_increasing, for which a falling value can be taken as a meter reset.
TEST(PublishedLifetimeTest, NeverFallsBelowWhatWasPublished) {
  struct Case {
    int64_t archive;
    std::optional<int64_t> published;
    int64_t sent;
    bool held;
  };
  const Case cases[] = {
      {1000, std::nullopt, 1000, false},  // a new broker gets the archive's total
      {1200, 1000, 1200, false},          // the total grew
      {1000, 1000, 1000, false},
      {900, 1000, 1000, true},  // a forget took days back: the published value holds
      {0, 1000, 1000, true},
      {1001, 1000, 1001, false},  // the archive passed it again
  };
  for (const Case& c : cases) {
    const LifetimeToPublish lifetime = PublishedLifetime(c.archive, c.published);
    EXPECT_EQ(lifetime.hundredthsKWh, c.sent) << c.archive;
    EXPECT_EQ(lifetime.held, c.held) << c.archive;
  }
}

}  // namespace
