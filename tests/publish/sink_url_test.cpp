// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/sink_url.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct UrlCase {
  const char* text;
  const char* display;
  const char* user;
  const char* password;
  const char* host;
  int port;
  const char* databaseOrPrefix;
  const char* discoveryPrefix;
  const char* caFile;
};

class SinkUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ORVANE_INFLUXDB_PASSWORD");
    unsetenv("ORVANE_MQTT_PASSWORD");
  }
};

TEST_F(SinkUrlTest, ParsesEachFormWithItsDefaults) {
  const UrlCase cases[] = {
      {"http://db.example.org/solar", "http://db.example.org:8086/solar", "", "", "db.example.org",
       8086, "solar", "", ""},
      {"https://grafana:s3cret@db.example.org:8443/solar?ca=/etc/ca.pem",
       "https://db.example.org:8443/solar", "grafana", "s3cret", "db.example.org", 8443, "solar",
       "", "/etc/ca.pem"},
      {"http://u:p%40ss%2Fw@[::1]:9/db", "http://[::1]:9/db", "u", "p@ss/w", "::1", 9, "db", "",
       ""},
      {"http://u:pa/ss@host/db", "http://host:8086/db", "u", "pa/ss", "host", 8086, "db", "", ""},
      {"mqtt://broker", "mqtt://broker:1883/orvane", "", "", "broker", 1883, "orvane",
       "homeassistant", ""},
      {"mqtts://ha:pw@broker/solar/roof?discovery=ha-test&ca=my%20ca.pem",
       "mqtts://broker:8883/solar/roof?discovery=ha-test", "ha", "pw", "broker", 8883, "solar/roof",
       "ha-test", "my ca.pem"},
      {"mqtt://broker:1884/", "mqtt://broker:1884/orvane", "", "", "broker", 1884, "orvane",
       "homeassistant", ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.text);
    SinkUrl url;
    std::string error;
    ASSERT_TRUE(ParseSinkUrl(c.text, &url, &error)) << error;
    EXPECT_EQ(url.Display(), c.display);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    const bool influx = url.kind == SinkUrl::Kind::InfluxDb;
    EXPECT_EQ(influx ? url.database : url.topicPrefix, c.databaseOrPrefix);
    EXPECT_EQ(url.discoveryPrefix, c.discoveryPrefix);
    EXPECT_EQ(url.caFile, c.caFile);
    EXPECT_EQ(url.tls, std::string(c.text).substr(0, 5) == "https" ||
                           std::string(c.text).substr(0, 5) == "mqtts");
  }
}

TEST_F(SinkUrlTest, PasswordComesFromTheEnvironmentOnlyWhenTheUrlHasNone) {
  setenv("ORVANE_INFLUXDB_PASSWORD", "from-env-influx", 1);
  setenv("ORVANE_MQTT_PASSWORD", "from-env-mqtt", 1);
  SinkUrl url;
  std::string error;
  ASSERT_TRUE(ParseSinkUrl("http://solar@db/solar", &url, &error));
  EXPECT_EQ(url.password, "from-env-influx");
  ASSERT_TRUE(ParseSinkUrl("mqtt://ha@broker", &url, &error));
  EXPECT_EQ(url.password, "from-env-mqtt");
  ASSERT_TRUE(ParseSinkUrl("mqtt://ha:inline@broker", &url, &error));
  EXPECT_EQ(url.password, "inline");
  EXPECT_EQ(url.Display().find("inline"), std::string::npos);
}

TEST_F(SinkUrlTest, RefusesWhatNamesNoSinkWithoutShowingThePassword) {
  const char* wrong[] = {
      "ftp://secret-word@host/db",         // unknown scheme
      "secret-word@host/db",               // no scheme at all
      "user:secret-word@host://x",         // what looks like a scheme holds the password
      "http://user:secret-word@/db",       // no host
      "http://user:secret-word@host",      // no database
      "http://user:secret-word@host/a/b",  // a database is one name
      "http://user:secret-word@host:0/db",
      "http://user:secret-word@host:65536/db",
      "http://user:secret-word@host:x/db",
      "http://user:secret-word@host/db?verify=no",
      "http://user:secret-word@host/db?discovery=ha",  // only for MQTT
      "http://user:secret-word%2@host/db",
      "mqtt://user:secret-word@host/sol ar",
      "mqtt://user:secret-word@host/solar/+",
      "mqtt://user:secret-word@host/a//b",
      "mqtt://user:secret-word@host?discovery=home/assistant",
      "mqtt://user:secret-word@host?ca=",
      "mqtt://user:secret-word@[::1/x",
  };
  for (const char* text : wrong) {
    SCOPED_TRACE(text);
    SinkUrl url;
    std::string error;
    EXPECT_FALSE(ParseSinkUrl(text, &url, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret-word"), std::string::npos) << error;
  }
  SinkUrl url;
  std::string error;
  ASSERT_FALSE(ParseSinkUrl("ftp://host/db", &url, &error));
  EXPECT_EQ(error, "unknown sink scheme 'ftp': use http://, https://, mqtt:// or mqtts://");
}

}  // namespace
