// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/mqtt_sink.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "tests/publish/mqtt_subscriber.h"
#include "tests/publish/publish_test_records.h"
#include "tests/publish/publish_test_servers.h"
#include "tests/silent_server.h"

namespace {

// Each test publishes under a topic prefix of its own, so that retained messages of another
// test never answer it.
class MqttSinkTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    static std::atomic<int> count{0};
    prefix_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++count);
    broker_ = Url(TestServers().mqttPassword);
  }

  SinkUrl Url(const std::string& password) const {
    SinkUrl url;
    std::string error;
    EXPECT_TRUE(ParseSinkUrl(
        TestServers().MqttUrl(password, "/" + prefix_ + "?discovery=" + prefix_ + "_ha"), &url,
        &error))
        << error;
    return url;
  }

  static InverterUpdate UpdateOf(const std::string& inverter, int64_t lifetime) {
    InverterUpdate update;
    update.inverter = inverter;
    update.newestSample = ExampleSample();
    update.newestDay = EnergyOn(2013, 5, 17, 1234);
    update.lifetimeHundredthsKWh = lifetime;
    return update;
  }

  std::string prefix_;
  SinkUrl broker_;
};

TEST_F(MqttSinkTest, DiscoveryConfigsAndStatesReachASubscriberRetained) {
  const std::string inverter = "South \"roof\" #1/+ \xe2\x98\x80";
  MqttSink sink(broker_, MqttSink::Lifetime::OneShot);
  const Delivery delivery = sink.Send(UpdateOf(inverter, 123456));
  ASSERT_TRUE(delivery.Complete()) << delivery.reason;
  EXPECT_EQ(delivery.recordsSent, 18);
  EXPECT_EQ(delivery.recordsWaiting, 0);
  EXPECT_EQ(delivery.note, "");

  // A subscriber that comes later gets every message, as Home Assistant does after a restart.
  MqttSubscriber subscriber;
  std::vector<MqttMessage> expected = InverterMessages(broker_, UpdateOf(inverter, 0), 123456);
  expected.push_back({StatusTopic(broker_, inverter), "online"});
  for (const MqttMessage& message : expected) {
    const MqttSubscriber::Received received = subscriber.WaitFor(message.topic, message.payload);
    EXPECT_EQ(received.payload, message.payload) << message.topic;
    EXPECT_TRUE(received.retained) << message.topic;
    EXPECT_EQ(received.qos, 1) << message.topic;
  }
  const std::string id = InverterId(inverter);
  const QJsonObject power =
      QJsonDocument::fromJson(
          QByteArray::fromStdString(
              subscriber.WaitFor(prefix_ + "_ha/sensor/" + id + "/power/config").payload))
          .object();
  EXPECT_EQ(power.value("device").toObject().value("name").toString().toStdString(), inverter);
  const QJsonObject energy =
      QJsonDocument::fromJson(
          QByteArray::fromStdString(subscriber.WaitFor(prefix_ + "/" + id + "/energy").payload))
          .object();
  EXPECT_DOUBLE_EQ(energy.value("lifetime_kWh").toDouble(), 1234.56);
  EXPECT_DOUBLE_EQ(energy.value("energy_kWh").toDouble(), 12.34);
}

TEST_F(MqttSinkTest, PublishedLifetimeHoldsWhenTheArchivesTotalFalls) {
  MqttSink sink(broker_, MqttSink::Lifetime::OneShot);
  ASSERT_TRUE(sink.Send(UpdateOf("roof", 100000)).Complete());
  const Delivery fallen = sink.Send(UpdateOf("roof", 90000));
  ASSERT_TRUE(fallen.Complete()) << fallen.reason;
  EXPECT_EQ(fallen.note,
            "the archive's lifetime energy of roof fell to 900.00 kWh; 1000.00 kWh stays "
            "published until it passes that");
  MqttSubscriber subscriber;
  const std::string topic = EnergyTopic(broker_, "roof");
  EXPECT_NE(subscriber.WaitFor(topic).payload.find("\"lifetime_kWh\":1000"), std::string::npos);

  const Delivery passed = sink.Send(UpdateOf("roof", 100100));
  ASSERT_TRUE(passed.Complete()) << passed.reason;
  EXPECT_EQ(passed.note, "");
  EXPECT_NE(subscriber.WaitFor(topic, EnergyPayload(EnergyOn(2013, 5, 17, 1234), 100100))
                .payload.find("\"lifetime_kWh\":1001"),
            std::string::npos);
  EXPECT_EQ(sink.PublishedLifetimeOf("roof"), 100100);

  // What an earlier run published holds as well.
  MqttSink nextRun(broker_, MqttSink::Lifetime::OneShot);
  nextRun.RememberPublishedLifetime("roof", 100100);
  const Delivery held = nextRun.Send(UpdateOf("roof", 90000));
  ASSERT_TRUE(held.Complete()) << held.reason;
  EXPECT_NE(held.note, "");
  // A subscriber that comes now gets what the broker retained.
  MqttSubscriber later;
  EXPECT_NE(later.WaitFor(topic).payload.find("\"lifetime_kWh\":1001"), std::string::npos);
  EXPECT_EQ(nextRun.PublishedLifetimeOf("roof"), 100100);
}

TEST_F(MqttSinkTest, AResidentSinkIsOnlineWhileItLivesAndOfflineAfter) {
  MqttSubscriber subscriber;
  const std::string status = StatusTopic(broker_, "roof");
  {
    MqttSink sink(broker_, MqttSink::Lifetime::Resident);
    ASSERT_TRUE(sink.Send(UpdateOf("roof", 1)).Complete());
    EXPECT_EQ(subscriber.WaitFor(status, "online").payload, "online");
    ASSERT_TRUE(sink.Send(UpdateOf("roof", 2)).Complete());  // on the same connection
  }
  EXPECT_EQ(subscriber.WaitFor(status, "offline").payload, "offline");
}

TEST_F(MqttSinkTest, TheWillSaysOfflineWhenAResidentSinkDiesWithoutAWord) {
  const std::string status = StatusTopic(broker_, "roof");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MqttSink* sink = new MqttSink(broker_, MqttSink::Lifetime::Resident);
    _exit(sink->Send(UpdateOf("roof", 1)).Complete() ? 0 : 1);  // no DISCONNECT is sent
  }
  int exitStatus = 0;
  ASSERT_EQ(waitpid(child, &exitStatus, 0), child);
  ASSERT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
  MqttSubscriber subscriber;
  EXPECT_EQ(subscriber.WaitFor(status, "offline").payload, "offline");
}

TEST_F(MqttSinkTest, ABrokerThatRefusesOrNeverAnswersSaysWhy) {
  MqttSink refused(Url("not-the-password"), MqttSink::Lifetime::OneShot);
  const Delivery delivery = refused.Send(UpdateOf("roof", 1));
  EXPECT_EQ(delivery.reason, "connection refused: not authorised");
  EXPECT_EQ(delivery.recordsSent, 0);
  EXPECT_EQ(delivery.recordsWaiting, 18);

  SinkUrl down;
  std::string error;
  ASSERT_TRUE(ParseSinkUrl("mqtt://127.0.0.1:1", &down, &error));
  const Delivery nobody = MqttSink(down, MqttSink::Lifetime::OneShot).Send(UpdateOf("roof", 1));
  EXPECT_EQ(nobody.reason, "connection refused");
  EXPECT_EQ(nobody.recordsWaiting, 18);

  // A broker that takes the connection and never answers counts as down after 10 s.
  SilentServer silent;
  ASSERT_NE(silent.Port(), 0);
  ASSERT_TRUE(ParseSinkUrl("mqtt://127.0.0.1:" + std::to_string(silent.Port()), &down, &error));
  const Delivery unanswered = MqttSink(down, MqttSink::Lifetime::OneShot).Send(UpdateOf("roof", 1));
  EXPECT_EQ(unanswered.reason, "no connection within 10 s");
  EXPECT_EQ(unanswered.recordsWaiting, 18);
}

TEST_F(MqttSinkTest, TlsChecksTheBrokerAgainstTheCaNamedElseTheSystemsStore) {
  const std::string credentials = TestServers().mqttUser + ":" + TestServers().mqttPassword + "@";
  const std::string tls = "mqtts://" + credentials +
                          "127.0.0.1:" + std::to_string(TestServers().mqttsPort) + "/" + prefix_;
  const std::string plain = "mqtts://" + credentials +
                            "127.0.0.1:" + std::to_string(TestServers().mqttPort) + "/" + prefix_;
  struct Case {
    std::string url;
    const char* reason;
  };
  const Case cases[] = {
      {tls + "?ca=" + TestServers().ca, ""},
      // The run's CA is in no system store.
      {tls, "tls handshake failed: certificate verify failed"},
      {plain + "?ca=" + TestServers().ca, "tls handshake failed: unexpected eof while reading"},
      {tls + "?ca=/no/such/ca.pem",
       "the CA file /no/such/ca.pem cannot be read: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    SinkUrl url;
    std::string error;
    ASSERT_TRUE(ParseSinkUrl(c.url, &url, &error)) << error;
    const Delivery delivery = MqttSink(url, MqttSink::Lifetime::OneShot).Send(UpdateOf("roof", 1));
    EXPECT_EQ(delivery.reason, c.reason);
    EXPECT_EQ(delivery.recordsSent, delivery.Complete() ? 18 : 0);
  }
  MqttSubscriber subscriber;
  EXPECT_EQ(subscriber.WaitFor(StatusTopic(broker_, "roof")).payload, "online");
}

}  // namespace
