// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/influxdb_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

#include "publish/line_protocol.h"
#include "publish/record_fields.h"
#include "tests/publish/publish_test_records.h"
#include "tests/publish/publish_test_servers.h"

namespace {

// Sends updates through the sink to a running InfluxDB and reads the stored points back with
// queries of its own. Each test starts in SetUp with a fresh database and the Berlin time zone;
// Sink builds a sink for that database from a URL, and Points turns a query's answer into maps by
// column name. The tests then compare both sides: the counts and reason in the returned Delivery,
// and what the database holds. The later tests cover refusals, an unreachable port and certificate
// checks.
class InfluxDbSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // Record times are local clock times, so the instants expected below hold only in this zone.
    // tzset makes the C library take up the changed variable.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    database_ = FreshDatabase();
  }

  InfluxDbSink Sink() const {
    SinkUrl url;
    std::string error;
    // An ASSERT macro returns without a value and so cannot stand in a function that returns a
    // sink; a bad URL is therefore only recorded as a failure here.
    EXPECT_TRUE(ParseSinkUrl(TestServers().InfluxDbUrl(database_), &url, &error)) << error;
    return InfluxDbSink(url);
  }

  // Every point of a measurement of one inverter, as column name -> value, oldest first.
  std::vector<std::map<std::string, QJsonValue>> Points(const std::string& measurement,
                                                        const std::string& inverter) const {
    // The name is first changed as the sink changes it on writing, then quoted for the query. A
    // name with a line break would not be found otherwise, since it is stored with an underscore
    // in its place.
    const QJsonObject result =
        InfluxQuery(database_, "SELECT * FROM " + measurement +
                                   " WHERE inverter = " + InfluxQlString(StoredTagValue(inverter)));
    // If nothing matches, the answer has no series. The missing values convert to empty objects
    // and arrays, so the result is an empty list and not an error.
    const QJsonObject series = result.value("series").toArray().at(0).toObject();
    const QJsonArray columns = series.value("columns").toArray();
    std::vector<std::map<std::string, QJsonValue>> points;
    for (const QJsonValue& row : series.value("values").toArray()) {
      std::map<std::string, QJsonValue> point;
      // A row holds bare values in the order of the columns list, so position k ties a value to
      // its name.
      for (qsizetype k = 0; k < columns.size(); ++k)
        point[columns.at(k).toString().toStdString()] = row.toArray().at(k);
      points.push_back(point);
    }
    return points;
  }

  std::string database_;
};

InverterUpdate UpdateOf(const std::string& inverter, std::vector<DataSampleRecord> samples,
                        std::vector<EnergyRecord> days) {
  InverterUpdate update;
  update.inverter = inverter;
  update.samples = std::move(samples);
  update.energyDays = std::move(days);
  return update;
}

TEST_F(InfluxDbSinkTest, SamplesAndEnergyDaysReadBackAsTheExportWritesThem) {
  DataSampleRecord cold = SampleAt(2014, 1, 5, 9, 0, 0, 0);
  cold.bytes[kOffsetTemperature] = 0xFF;  // -9.9 °C
  cold.bytes[kOffsetTemperature + 1] = 0x9C;
  // Deliberately out of time order, and the last one lies in the hour that the end of summer time
  // repeats.
  const std::vector<DataSampleRecord> samples = {cold, ExampleSample(),
                                                 SampleAt(2013, 10, 27, 2, 30, 0, 17)};
  const std::vector<EnergyRecord> days = {EnergyOn(2013, 5, 17, 1234), EnergyOn(2013, 5, 18, 7)};
  InfluxDbSink sink = Sink();
  const Delivery delivery = sink.Send(UpdateOf("roof", samples, days));
  EXPECT_TRUE(delivery.Complete()) << delivery.reason;
  // Three samples and two energy days; both kinds count as records.
  EXPECT_EQ(delivery.recordsSent, 5);
  EXPECT_EQ(delivery.recordsWaiting, 0);

  const auto points = Points("samples", "roof");
  ASSERT_EQ(points.size(), 3u);
  // The query returns points by time: May 2013, October 2013, then January 2014, which was sent
  // first.
  const std::vector<DataSampleRecord> oldestFirst = {samples[1], samples[2], samples[0]};
  for (size_t k = 0; k < points.size(); ++k) {
    ClockSeconds time = 0;
    ASSERT_TRUE(SampleTime(oldestFirst[k], &time));
    EXPECT_EQ(points[k].at("time").toInteger(), LocalInstant(time));
    const SampleColumns columns(oldestFirst[k]);
    // Names and values come from the same SampleColumns that describes the export, so a column
    // missing from the database reads as 0 and fails wherever the record's value is not 0.
    for (size_t c = 0; c < columns.Count(); ++c) {
      EXPECT_DOUBLE_EQ(points[k].at(columns.Name(c)).toDouble(),
                       std::stod(std::string(columns.Value(c))))
          << columns.Name(c);
    }
  }
  // Every field is a float, power too, so that no later write meets a type conflict.
  for (const QJsonValue& field : InfluxRows(database_, "SHOW FIELD KEYS FROM samples"))
    EXPECT_EQ(field.toArray().at(1).toString(), "float")
        << field.toArray().at(0).toString().toStdString();

  const auto energy = Points("energy_days", "roof");
  ASSERT_EQ(energy.size(), 2u);
  EXPECT_EQ(energy[0].at("time").toInteger(), 1368741600);  // 17 May 2013, 00:00 CEST
  // Energy is held in hundredths of a kWh: 1234 is stored as 12.34, and 7 as 0.07.
  EXPECT_DOUBLE_EQ(energy[0].at("energy_kWh").toDouble(), 12.34);
  EXPECT_DOUBLE_EQ(energy[1].at("energy_kWh").toDouble(), 0.07);
}

// InfluxDB identifies a point by measurement, tags and time, so sending a changed record again
// replaces its fields and adds no second point. This is what lets the same records be sent more
// than once.
TEST_F(InfluxDbSinkTest, ASecondWriteOfAnInstantOverwritesIt) {
  InfluxDbSink sink = Sink();
  ASSERT_TRUE(sink.Send(UpdateOf("roof", {SampleAt(2014, 4, 1, 12, 0, 0, 100)},
                                 {EnergyOn(2014, 4, 1, 500)}))
                  .Complete());
  ASSERT_TRUE(sink.Send(UpdateOf("roof", {SampleAt(2014, 4, 1, 12, 0, 0, 2500)},
                                 {EnergyOn(2014, 4, 1, 2100)}))
                  .Complete());
  const auto points = Points("samples", "roof");
  ASSERT_EQ(points.size(), 1u);
  // The power of the second write, not the 100 of the first.
  EXPECT_DOUBLE_EQ(points[0].at("power_W").toDouble(), 2500);
  const auto energy = Points("energy_days", "roof");
  ASSERT_EQ(energy.size(), 1u);
  EXPECT_DOUBLE_EQ(energy[0].at("energy_kWh").toDouble(), 21.0);
}

TEST_F(InfluxDbSinkTest, RemovedInstantsAreDeletedForThatInverterOnly) {
  const std::vector<DataSampleRecord> samples = {SampleAt(2014, 4, 1, 12, 0, 0, 1),
                                                 SampleAt(2014, 4, 1, 12, 5, 0, 2),
                                                 SampleAt(2014, 4, 1, 12, 10, 0, 3)};
  const std::vector<EnergyRecord> days = {EnergyOn(2014, 3, 31, 1), EnergyOn(2014, 4, 1, 2)};
  InfluxDbSink sink = Sink();
  // Both inverters get the same instants, so a deletion that left out the inverter would show in
  // the garage's counts. The apostrophe in the other name tests the quoting inside the delete
  // statement.
  for (const char* inverter : {"it's roof", "garage"})
    ASSERT_TRUE(sink.Send(UpdateOf(inverter, samples, days)).Complete());

  InverterUpdate removal;
  removal.inverter = "it's roof";
  // The first and the third sample go; the one at 12:05, with a power of 2, must stay.
  removal.removedSamples = {SecondsOf(2014, 4, 1, 12, 0, 0), SecondsOf(2014, 4, 1, 12, 10, 0)};
  removal.removedDays = {DayOfDate(2014, 3, 31)};
  const Delivery delivery = sink.Send(removal);
  EXPECT_TRUE(delivery.Complete()) << delivery.reason;
  // Deletions count as records sent: two samples and one day.
  EXPECT_EQ(delivery.recordsSent, 3);

  const auto left = Points("samples", "it's roof");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_DOUBLE_EQ(left[0].at("power_W").toDouble(), 2);
  const auto leftDays = Points("energy_days", "it's roof");
  ASSERT_EQ(leftDays.size(), 1u);
  EXPECT_DOUBLE_EQ(leftDays[0].at("energy_kWh").toDouble(), 0.02);
  EXPECT_EQ(Points("samples", "garage").size(), 3u);
  EXPECT_EQ(Points("energy_days", "garage").size(), 2u);
}

TEST_F(InfluxDbSinkTest, HostileInverterNamesReadBackAsGiven) {
  // The sun and ü are written as UTF-8 bytes. The literal is broken before "d" because a hex
  // escape would take that letter as a further digit.
  const std::vector<std::string> names = {"south roof, east=2",
                                          "\"quoted\" and 'single'",
                                          "C:\\plant\\one",
                                          "100% #1 + /x",
                                          "Dach S\xc3\xbc"
                                          "d \xe2\x98\x80",
                                          "=",
                                          ",",
                                          " lead and trail ",
                                          "two\nlines"};
  InfluxDbSink sink = Sink();
  // All names are sent with the same sample time, so two names stored under one tag value would
  // collapse into one point and show up as a missing name.
  for (const std::string& name : names) {
    const Delivery delivery = sink.Send(UpdateOf(name, {ExampleSample()}, {}));
    ASSERT_TRUE(delivery.Complete()) << name << ": " << delivery.reason;
  }
  std::set<std::string> stored;
  for (const QJsonValue& row :
       InfluxRows(database_, "SHOW TAG VALUES FROM samples WITH KEY = inverter"))
    stored.insert(row.toArray().at(1).toString().toStdString());
  std::set<std::string> expected(names.begin(), names.end());
  expected.erase("two\nlines");
  expected.insert("two_lines");  // no line can carry a line break
  EXPECT_EQ(stored, expected);
  for (const std::string& name : names) EXPECT_EQ(Points("samples", name).size(), 1u) << name;
}

TEST_F(InfluxDbSinkTest, ASinkThatRefusesSaysWhyAndEverythingWaits) {
  // A field first written as an integer makes InfluxDB refuse the float with a 400.
  std::string answer;
  // The suffix i marks an integer, which fixes the type of power_W in this database. InfluxDB
  // answers a successful write with 204.
  ASSERT_EQ(InfluxPost("/write?db=" + database_ + "&precision=s",
                       "samples,inverter=roof power_W=1i 1396353600", &answer),
            204);
  InfluxDbSink sink = Sink();
  const Delivery refused =
      sink.Send(UpdateOf("roof", {SampleAt(2014, 4, 1, 12, 0, 0, 1)}, {EnergyOn(2014, 4, 1, 2)}));
  // Only the beginning is compared, because the server adds details after it.
  EXPECT_EQ(refused.reason.rfind("partial write: field type conflict: input field \"power_W\"", 0),
            0u)
      << refused.reason;
  EXPECT_EQ(refused.recordsSent, 0);
  // The energy day has no conflict of its own, yet it waits as well: a refused request counts none
  // of its records as sent.
  EXPECT_EQ(refused.recordsWaiting, 2);

  SinkUrl url;
  std::string error;
  ASSERT_TRUE(ParseSinkUrl(TestServers().InfluxDbUrl("no_such_database"), &url, &error));
  const Delivery missing = InfluxDbSink(url).Send(UpdateOf("roof", {ExampleSample()}, {}));
  // The server's own message becomes the reason, including the quoted name.
  EXPECT_EQ(missing.reason, "database not found: \"no_such_database\"");
  EXPECT_EQ(missing.recordsWaiting, 1);

  // A port nothing listens on: connection refused.
  ASSERT_TRUE(ParseSinkUrl("http://127.0.0.1:1/db", &url, &error));
  const Delivery down = InfluxDbSink(url).Send(UpdateOf("roof", {ExampleSample()}, {}));
  EXPECT_EQ(down.reason, "connection refused");
  EXPECT_EQ(down.recordsWaiting, 1);
}

TEST_F(InfluxDbSinkTest, HttpsChecksTheServerAgainstTheCaNamedElseTheSystemsStore) {
  const std::string database = FreshDatabase(true);
  const std::string https =
      "https://127.0.0.1:" + std::to_string(TestServers().influxDbHttpsPort) + "/" + database;
  // Speaks TLS to the port that serves plain HTTP, so the handshake fails before any certificate
  // is looked at.
  const std::string plain =
      "https://127.0.0.1:" + std::to_string(TestServers().influxDbPort) + "/" + database;
  struct Case {
    std::string url;
    std::string reason;
  };
  const Case cases[] = {
      {https + "?ca=" + TestServers().ca, ""},
      // The run's CA is in no system store.
      {https, "SSL certificate problem: unable to get local issuer certificate"},
      {https + "?ca=/no/such/ca.pem", "error setting certificate file: /no/such/ca.pem"},
      // The reason begins with the TLS library's version.
      {plain + "?ca=" + TestServers().ca, "SSL routines::wrong version number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    SinkUrl url;
    std::string error;
    ASSERT_TRUE(ParseSinkUrl(c.url, &url, &error)) << error;
    const Delivery delivery = InfluxDbSink(url).Send(UpdateOf("roof", {ExampleSample()}, {}));
    // Compares the end of the reason. The length is checked first because the subtraction is
    // unsigned and would wrap for a shorter reason, and compare would then throw.
    EXPECT_TRUE(delivery.reason.size() >= c.reason.size() &&
                delivery.reason.compare(delivery.reason.size() - c.reason.size(), c.reason.size(),
                                        c.reason) == 0)
        << delivery.reason;
    // An empty expected text is the end of any string, so the check above would accept an error
    // where success is expected; this line rules that out.
    EXPECT_EQ(delivery.reason.empty(), c.reason.empty());
    EXPECT_EQ(delivery.recordsSent, delivery.Complete() ? 1 : 0);
  }
}

}  // namespace
