// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <fstream>
#include <map>
#include <string>

// The InfluxDB and MQTT broker the publish_servers fixture started
// (scripts/publish-test-servers.sh), read from its state file.
struct PublishTestServers {
  int influxDbPort = 0;
  int influxDbHttpsPort = 0;  // another InfluxDB, over HTTPS
  int mqttPort = 0;
  int mqttsPort = 0;  // the broker's TLS listener
  std::string ca;     // the CA that signed the certificate of both TLS servers
  std::string mqttUser;
  std::string mqttPassword;

  std::string InfluxDbUrl(const std::string& database) const {
    return "http://127.0.0.1:" + std::to_string(influxDbPort) + "/" + database;
  }
  std::string MqttUrl(const std::string& password, const std::string& path) const {
    return "mqtt://" + mqttUser + ":" + password + "@127.0.0.1:" + std::to_string(mqttPort) + path;
  }
};

inline const PublishTestServers& TestServers() {
  static const PublishTestServers servers = [] {
    std::map<std::string, std::string> values;
    std::ifstream state(ORVANE_PUBLISH_SERVERS_STATE);
    for (std::string line; std::getline(state, line);) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    PublishTestServers found;
    if (values.count("influxdb_port") == 0) {
      ADD_FAILURE() << "no test servers in " ORVANE_PUBLISH_SERVERS_STATE;
      return found;
    }
    found.influxDbPort = std::stoi(values["influxdb_port"]);
    found.mqttPort = std::stoi(values["mqtt_port"]);
    found.influxDbHttpsPort = std::stoi(values["influxdbs_port"]);
    found.mqttsPort = std::stoi(values["mqtts_port"]);
    found.ca = values["ca"];
    found.mqttUser = values["mqtt_user"];
    found.mqttPassword = values["mqtt_password"];
    return found;
  }();
  return servers;
}

inline size_t AppendAnswer(char* data, size_t size, size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

// An HTTP POST to the test InfluxDB (or over HTTPS to the other one): its status and answer.
inline long InfluxPost(const std::string& path, const std::string& body, std::string* answer,
                       bool https = false) {
  CURL* curl = curl_easy_init();
  const std::string url =
      https ? "https://127.0.0.1:" + std::to_string(TestServers().influxDbHttpsPort) + path
            : "http://127.0.0.1:" + std::to_string(TestServers().influxDbPort) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, TestServers().ca.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendAnswer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

inline std::string UrlEscaped(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  std::string result = escaped;
  curl_free(escaped);
  return result;
}

// The first statement's result of an InfluxQL query, with times in seconds.
inline QJsonObject InfluxQuery(const std::string& database, const std::string& query) {
  std::string answer;
  const long status = InfluxPost("/query?epoch=s",
                                 "db=" + UrlEscaped(database) + "&q=" + UrlEscaped(query), &answer);
  EXPECT_EQ(status, 200) << answer;
  return QJsonDocument::fromJson(QByteArray::fromStdString(answer))
      .object()
      .value("results")
      .toArray()
      .at(0)
      .toObject();
}

// The rows of a query's first series (empty when it has none).
inline QJsonArray InfluxRows(const std::string& database, const std::string& query) {
  return InfluxQuery(database, query)
      .value("series")
      .toArray()
      .at(0)
      .toObject()
      .value("values")
      .toArray();
}

// A database of its own for a test (on the HTTPS server with https).
inline std::string FreshDatabase(bool https = false) {
  static std::atomic<int> count{0};
  const std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  std::string answer;
  EXPECT_EQ(InfluxPost("/query", "q=" + UrlEscaped("CREATE DATABASE " + name), &answer, https),
            200);
  return name;
}
